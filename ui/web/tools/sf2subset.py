#!/usr/bin/env python3
"""Writes a SoundFont 2 file holding only the presets a MIDI file plays, with their instruments and
samples: the page carries a few hundred kilobytes instead of a whole General MIDI set.

usage: sf2subset.py SOURCE.sf2 PIECE.mid OUTPUT.sf2
"""
import struct
import sys

DRUM_CHANNEL = 9
DRUM_BANK = 128
GEN_INSTRUMENT = 41
GEN_SAMPLE = 53
SAMPLE_PADDING = 46  # zero points a SoundFont wants after each sample


def played_presets(midi):
    """(bank, program) of every channel that sounds a note, from its last program change before it."""
    if midi[:4] != b"MThd":
        raise ValueError("not a standard MIDI file")
    length = struct.unpack(">I", midi[4:8])[0]
    pos = 8 + length
    used = set()
    while pos + 8 <= len(midi):
        kind, size = midi[pos:pos + 4], struct.unpack(">I", midi[pos + 4:pos + 8])[0]
        track, pos = midi[pos + 8:pos + 8 + size], pos + 8 + size
        if kind != b"MTrk":
            continue
        program, bank, status, i = [0] * 16, [0] * 16, 0, 0
        while i < len(track):
            while track[i] & 0x80:  # delta time
                i += 1
            i += 1
            if track[i] & 0x80:
                status, i = track[i], i + 1
            if status == 0xFF:
                i += 1
                size, i = read_varlen(track, i)
                i += size
                continue
            if status in (0xF0, 0xF7):
                size, i = read_varlen(track, i)
                i += size
                continue
            channel, command = status & 0x0F, status & 0xF0
            width = 1 if command in (0xC0, 0xD0) else 2
            data, i = track[i:i + width], i + width
            if command == 0xC0:
                program[channel] = data[0]
            elif command == 0xB0 and data[0] == 0:
                bank[channel] = data[1]
            elif command == 0x90 and data[1] > 0:
                if channel == DRUM_CHANNEL:
                    used.add((DRUM_BANK, program[channel]))
                else:
                    used.add((bank[channel], program[channel]))
    return used


def read_varlen(data, i):
    value = 0
    while True:
        value = (value << 7) | (data[i] & 0x7F)
        i += 1
        if not data[i - 1] & 0x80:
            return value, i


def chunks(data):
    pos, found = 0, {}
    while pos + 8 <= len(data):
        kind, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if kind == b"LIST":
            found[body[:4]] = chunks(body[4:])
        else:
            found[kind] = body
        pos += 8 + size + (size & 1)
    return found


def records(data, size):
    return [data[i:i + size] for i in range(0, len(data), size)]


def chunk(kind, body):
    return kind + struct.pack("<I", len(body)) + body + (b"\0" if len(body) & 1 else b"")


def sub_list(kind, parts):
    body = kind + b"".join(parts)
    return b"LIST" + struct.pack("<I", len(body)) + body


def copy_zones(headers, bag_at, bag_of, bags, gens, mods, remap):
    """Zones of the chosen headers, their generators passed through remap; new headers, bags, gens, mods.
    bag_at is where a header keeps its first bag's index."""
    out_headers, out_bags, out_gens, out_mods = [], [], [], []
    for index in headers:
        header = headers[index]
        out_headers.append(header[:bag_at] + struct.pack("<H", len(out_bags)) + header[bag_at + 2:])
        first, last = bag_of[index], bag_of[index + 1]
        for b in range(first, last):
            gen_first, mod_first = struct.unpack("<HH", bags[b])
            gen_last, mod_last = struct.unpack("<HH", bags[b + 1])
            out_bags.append(struct.pack("<HH", len(out_gens), len(out_mods)))
            for g in range(gen_first, gen_last):
                oper, amount = struct.unpack("<HH", gens[g])
                out_gens.append(struct.pack("<HH", oper, remap(oper, amount)))
            out_mods.extend(mods[mod_first:mod_last])
    return out_headers, out_bags, out_gens, out_mods


def main(source, piece, output):
    with open(piece, "rb") as f:
        wanted = played_presets(f.read())
    with open(source, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"sfbk":
        raise ValueError(f"{source} is not a SoundFont 2 file")
    top = chunks(data[12:])
    info, sdta, pdta = top[b"INFO"], top[b"sdta"], top[b"pdta"]
    phdr, pbag, pmod, pgen = (records(pdta[k], n) for k, n in ((b"phdr", 38), (b"pbag", 4), (b"pmod", 10), (b"pgen", 4)))
    inst, ibag, imod, igen = (records(pdta[k], n) for k, n in ((b"inst", 22), (b"ibag", 4), (b"imod", 10), (b"igen", 4)))
    shdr = records(pdta[b"shdr"], 46)
    smpl = sdta[b"smpl"]

    def bag_index(header):
        return struct.unpack("<H", header[-2:])[0]

    preset_bag = [struct.unpack("<H", h[24:26])[0] for h in phdr]
    chosen = {}
    for i, h in enumerate(phdr[:-1]):
        program, bank = struct.unpack("<HH", h[20:24])
        if (bank, program) in wanted:
            chosen[i] = h
    if len({struct.unpack("<HH", h[20:24])[::-1] for h in chosen.values()}) < len(wanted):
        missing = wanted - {struct.unpack("<HH", h[20:24])[::-1] for h in chosen.values()}
        raise ValueError(f"{source} lacks the presets (bank, program) {sorted(missing)}")

    instruments = {}
    for i in chosen:
        for b in range(preset_bag[i], preset_bag[i + 1]):
            g0, g1 = struct.unpack("<H", pbag[b][:2])[0], struct.unpack("<H", pbag[b + 1][:2])[0]
            for g in range(g0, g1):
                oper, amount = struct.unpack("<HH", pgen[g])
                if oper == GEN_INSTRUMENT:
                    instruments[amount] = None
    instrument_order = sorted(instruments)
    instrument_new = {old: new for new, old in enumerate(instrument_order)}

    inst_bag = [bag_index(h) for h in inst]
    samples = set()
    for i in instrument_order:
        for b in range(inst_bag[i], inst_bag[i + 1]):
            g0, g1 = struct.unpack("<H", ibag[b][:2])[0], struct.unpack("<H", ibag[b + 1][:2])[0]
            for g in range(g0, g1):
                oper, amount = struct.unpack("<HH", igen[g])
                if oper == GEN_SAMPLE:
                    samples.add(amount)
    # A stereo sample's partner comes along.
    for s in list(samples):
        samples.add(struct.unpack("<H", shdr[s][42:44])[0] if struct.unpack("<H", shdr[s][44:46])[0] & 6 else s)
    sample_order = sorted(samples)
    sample_new = {old: new for new, old in enumerate(sample_order)}

    new_smpl, new_shdr = bytearray(), []
    for s in sample_order:
        name = shdr[s][:20]
        start, end, loop_start, loop_end, rate = struct.unpack("<IIIII", shdr[s][20:40])
        pitch, correction, link, kind = struct.unpack("<BbHH", shdr[s][40:46])
        offset = len(new_smpl) // 2
        new_smpl += smpl[start * 2:end * 2] + b"\0\0" * SAMPLE_PADDING
        shift = offset - start
        new_shdr.append(name + struct.pack("<IIIII", start + shift, end + shift, loop_start + shift,
                                           loop_end + shift, rate)
                        + struct.pack("<BbHH", pitch, correction, sample_new.get(link, 0), kind))
    new_shdr.append(shdr[-1])

    presets = dict(sorted(chosen.items()))
    p_headers, p_bags, p_gens, p_mods = copy_zones(
        presets, 24, preset_bag, pbag, pgen, pmod,
        lambda oper, amount: instrument_new[amount] if oper == GEN_INSTRUMENT else amount)
    p_headers.append(phdr[-1][:24] + struct.pack("<H", len(p_bags)) + phdr[-1][26:])
    p_bags.append(struct.pack("<HH", len(p_gens), len(p_mods)))
    p_gens.append(b"\0" * 4)
    p_mods.append(b"\0" * 10)

    instrument_headers = {i: inst[i] for i in instrument_order}
    i_headers, i_bags, i_gens, i_mods = copy_zones(
        instrument_headers, 20, inst_bag, ibag, igen, imod,
        lambda oper, amount: sample_new[amount] if oper == GEN_SAMPLE else amount)
    i_headers.append(inst[-1][:20] + struct.pack("<H", len(i_bags)))
    i_bags.append(struct.pack("<HH", len(i_gens), len(i_mods)))
    i_gens.append(b"\0" * 4)
    i_mods.append(b"\0" * 10)

    info_parts = [chunk(k, v) for k, v in info.items()]
    body = b"sfbk" + sub_list(b"INFO", info_parts) + sub_list(b"sdta", [chunk(b"smpl", bytes(new_smpl))]) + sub_list(
        b"pdta", [chunk(b"phdr", b"".join(p_headers)), chunk(b"pbag", b"".join(p_bags)),
                  chunk(b"pmod", b"".join(p_mods)), chunk(b"pgen", b"".join(p_gens)),
                  chunk(b"inst", b"".join(i_headers)), chunk(b"ibag", b"".join(i_bags)),
                  chunk(b"imod", b"".join(i_mods)), chunk(b"igen", b"".join(i_gens)),
                  chunk(b"shdr", b"".join(new_shdr))])
    with open(output, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)
    print(f"{len(presets)} presets, {len(instrument_order)} instruments, {len(sample_order)} samples, "
          f"{len(body) + 8} bytes")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
