// The page's player of the music commands' work: f1.mid on FluidSynth (js-synthesizer) with the
// page's own SoundFont. The commands were answered already by the alias rules, and the piece is
// what the desktops' reader made of the file (handed in as `clean`); everything here fails in
// silence, as the desktops' players do.
'use strict';

class VorkMusic {
    static OPEN = 0;
    static PLAY = 1;
    static STOP = 2;
    static CLOSE = 3;

    constructor(clean) {
        this.clean = clean;        // f1.mid's bytes to the clean piece, or to null for none
        this.context = null;
        this.synth = null;
        this.ready = null;         // a promise of the synth with its SoundFont, or of null
        this.unlocked = false;     // the player's first gesture came: the page may sound
        this.open = 0;             // the open whose piece the player holds (0: none)
        this.loaded = null;        // a promise that the piece of `open` is in the player
        this.playing = false;      // a play came for the piece of `open`
        this.over = false;
        this.fetched = null;
    }

    // Loads the synth and the SoundFont behind the race.
    prepare() {
        if (this.ready) return this.ready;
        this.ready = (async () => {
            try {
                // FluidSynth renders in the audio thread; the page's copy only sets its logging.
                await VorkMusic.script('libfluidsynth.js');
                await VorkMusic.script('js-synthesizer.min.js');
                await JSSynth.waitForReady();
                JSSynth.disableLogging(JSSynth.LogLevel.Error);
                const Context = window.AudioContext || window.webkitAudioContext;
                this.context = new Context();
                // Nothing sounds before the first gesture, whatever the browser's own policy.
                if (!this.unlocked && this.context.state === 'running') await this.context.suspend();
                await this.context.audioWorklet.addModule('libfluidsynth.js');
                await this.context.audioWorklet.addModule('js-synthesizer.worklet.min.js');
                const synth = new JSSynth.AudioWorkletNodeSynthesizer();
                synth.init(this.context.sampleRate);
                const node = synth.createAudioNode(this.context);
                node.connect(this.context.destination);
                const font = await fetch('music.sf2');
                if (!font.ok) throw new Error('no SoundFont');
                await synth.loadSFont(await font.arrayBuffer());
                this.synth = synth;
                if (this.unlocked) this.context.resume().catch(() => {});
                return synth;
            } catch (e) {
                return null;
            }
        })();
        return this.ready;
    }

    static script(src) {
        return new Promise((resolve, reject) => {
            const element = document.createElement('script');
            element.src = src;
            element.onload = resolve;
            element.onerror = reject;
            document.head.append(element);
        });
    }

    unlock() {
        if (this.unlocked || this.over) return;
        this.unlocked = true;
        if (this.context) this.context.resume().catch(() => {});
        if (this.playing) this.start();
    }

    work(command, open, failed) {
        if (this.over) return;
        try {
            switch (command) {
            case VorkMusic.OPEN:
                this.open = open;
                this.playing = false;
                this.loaded = this.load(open).then((ok) => {
                    if (!ok && this.open === open) failed();
                    return ok;
                });
                break;
            case VorkMusic.PLAY:
                this.playing = true;
                if (this.unlocked) this.start();
                break;
            case VorkMusic.STOP:
                this.playing = false;
                this.silence();
                break;
            case VorkMusic.CLOSE:
                this.playing = false;
                this.open = 0;
                this.silence();
                if (this.synth) this.synth.resetPlayer().catch(() => {});
                break;
            }
        } catch (e) {
            // Silent.
        }
    }

    async load(open) {
        try {
            const synth = await this.prepare();
            if (!synth) return false;
            const piece = await this.piece();
            if (!piece) return false;
            if (this.open !== open) return false;
            await synth.resetPlayer();
            await synth.addSMFDataToPlayer(piece);
            return this.open === open;
        } catch (e) {
            return false;
        }
    }

    // f1.mid, fetched and cleaned once for the page's life: a piece that is missing or not MIDI
    // is not asked for again at every open of every tick.
    piece() {
        if (!this.fetched) {
            this.fetched = (async () => {
                try {
                    const response = await fetch('f1.mid');
                    if (!response.ok) return null;
                    return this.clean(new Uint8Array(await response.arrayBuffer()));
                } catch (e) {
                    return null;
                }
            })();
        }
        return this.fetched;
    }

    // The piece from where it stands, once it is in and the page may sound.
    start() {
        const open = this.open;
        if (!this.loaded) return;
        this.loaded.then((ok) => {
            if (!ok || this.open !== open || !this.playing || !this.unlocked || this.over) return;
            if (!this.synth.isPlayerPlaying()) this.synth.playPlayer().catch(() => {});
        }).catch(() => {});
    }

    silence() {
        if (!this.synth) return;
        try {
            this.synth.stopPlayer();
            this.synth.midiAllSoundsOff();
        } catch (e) {
            // Silent.
        }
    }

    // The program has ended: nothing sounds or loads any more.
    shutdown() {
        this.over = true;
        this.silence(); // the context runs on, so that what it plays is measured silent
    }
}
