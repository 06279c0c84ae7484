// Where a car is drawn, read from a screenshot of any engine: the pixels of the colours only its
// picture has, found in the race window's client area, give the picture's place and scale. What
// the page keeps in its elements plays no part.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');

// An 8-bit RGB or RGBA PNG, not interlaced (what the browsers' screenshots are), as RGBA.
function decodePng(png) {
    if (png.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG');
    let width, height, channels;
    const data = [];
    for (let at = 8; at < png.length;) {
        const length = png.readUInt32BE(at);
        const type = png.toString('latin1', at + 4, at + 8);
        const body = png.subarray(at + 8, at + 8 + length);
        if (type === 'IHDR') {
            width = body.readUInt32BE(0);
            height = body.readUInt32BE(4);
            const [depth, colour, , , interlace] = body.subarray(8, 13);
            channels = {2: 3, 6: 4}[colour];
            if (depth !== 8 || !channels || interlace) throw new Error(`a PNG of depth ${depth}, colour type ${colour}, interlace ${interlace}`);
        } else if (type === 'IDAT') data.push(body);
        at += 12 + length;
    }
    const raw = zlib.inflateSync(Buffer.concat(data));
    const stride = width * channels;
    const rows = Buffer.alloc(stride * height);
    for (let y = 0; y < height; y++) {
        const filter = raw[y * (stride + 1)];
        const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        for (let i = 0; i < stride; i++) {
            const a = i >= channels ? rows[y * stride + i - channels] : 0;
            const b = y ? rows[(y - 1) * stride + i] : 0;
            const c = y && i >= channels ? rows[(y - 1) * stride + i - channels] : 0;
            const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
            const predicted = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
            rows[y * stride + i] = (line[i] + predicted) & 255;
        }
    }
    const rgba = Buffer.alloc(width * height * 4, 255);
    for (let i = 0; i < width * height; i++) rows.copy(rgba, i * 4, i * channels, i * channels + 3);
    return {width, height, rgba};
}

// A car picture as the site serves it: 24-bit, bottom row first; its colours as 0xRRGGBB.
function readPicture(file) {
    const bmp = fs.readFileSync(file);
    const offset = bmp.readUInt32LE(10), width = bmp.readInt32LE(18), height = bmp.readInt32LE(22);
    const stride = Math.ceil(width * 3 / 4) * 4;
    const pixels = [];
    for (let y = 0; y < height; y++) {
        for (let x = 0; x < width; x++) {
            const i = offset + (height - 1 - y) * stride + x * 3;
            pixels.push({x, y, colour: (bmp[i + 2] << 16) | (bmp[i + 1] << 8) | bmp[i]});
        }
    }
    return {width, height, pixels, colours: new Set(pixels.map((p) => p.colour))};
}

const CLIENT_WIDTH = 242; // the race window's client area, in design pixels

// The car of picture `own` (among all the cars' pictures of the site) in a screenshot, within the
// client area `client` (the screenshot's pixels: x, y, width, height). Left and top are in design
// pixels from the client area's corner; `foreign` counts the pixels of the car's box, as far as
// the client area shows it, in a colour its picture lacks (blended or covered).
function findCar(site, own, shot, client) {
    const picture = readPicture(path.join(site, own));
    const others = new Set(['image1.bmp', 'image2.bmp', 'image3.bmp', 'image4.bmp'].filter((name) => name !== own)
        .flatMap((name) => [...readPicture(path.join(site, name)).colours]));
    const mine = new Set([...picture.colours].filter((c) => !others.has(c)));
    if (!mine.size) throw new Error(`${own} has no colour of its own`);
    // Where its own colours lie in the picture: the corner of their box.
    const marks = picture.pixels.filter((p) => mine.has(p.colour));
    const markX = Math.min(...marks.map((p) => p.x)), markY = Math.min(...marks.map((p) => p.y));
    const image = decodePng(shot);
    const at = (x, y) => {
        const i = (y * image.width + x) * 4;
        return (image.rgba[i] << 16) | (image.rgba[i + 1] << 8) | image.rgba[i + 2];
    };
    const scale = client.width / CLIENT_WIDTH;
    const right = Math.min(image.width, client.x + client.width), bottom = Math.min(image.height, client.y + client.height);
    let minX = Infinity, minY = Infinity;
    for (let y = client.y; y < bottom; y++) {
        for (let x = client.x; x < right; x++) {
            if (mine.has(at(x, y))) {
                minX = Math.min(minX, x);
                minY = Math.min(minY, y);
            }
        }
    }
    if (minX === Infinity) return {found: false, scale};
    const x0 = minX - markX * scale, y0 = minY - markY * scale;
    let foreign = 0;
    for (let y = y0; y < Math.min(bottom, y0 + picture.height * scale); y++) {
        for (let x = x0; x < Math.min(right, x0 + picture.width * scale); x++) {
            if (!picture.colours.has(at(x, y))) foreign++;
        }
    }
    return {found: true, scale, left: (x0 - client.x) / scale, top: (y0 - client.y) / scale, foreign};
}

module.exports = {findCar, decodePng};
