// A stand-in for the availability service: answers each query datagram
// (09 00 00 00 00 <game name> 00) with FE FD 09 and a 4-byte big-endian flags
// word (bit 0: unavailable, bit 1: temporarily unavailable).
//
//   node availability_responder.js --port N --flags N [--flags-file F]
//                                  [--delay MS] [--port-file F] [--log F]
//
// --delay holds each reply back, as a slow or distant service would (the
// updater shows its dialog only when the check takes more than a second).
// --port 0 lets the system choose; the bound port is written to --port-file
// once the socket listens, which is how the caller knows it is ready. When
// --flags-file exists its number replaces --flags, read anew for each query,
// so a running responder can be switched without a restart. Every datagram
// received is appended to --log as one line: the sender's port, the bytes in
// hex, and whether it was answered.
'use strict';

const dgram = require('dgram');
const fs = require('fs');

function parseArguments(argv) {
    const options = { port: 0, flags: 0, delay: 0, flagsFile: null, portFile: null, log: null };
    for (let i = 0; i < argv.length; i += 2) {
        const value = argv[i + 1];
        if (value === undefined) fail(`missing value after ${argv[i]}`);
        switch (argv[i]) {
        case '--port': options.port = parseNumber(value, 65535); break;
        case '--flags': options.flags = parseNumber(value, 0xffffffff); break;
        case '--flags-file': options.flagsFile = value; break;
        case '--delay': options.delay = parseNumber(value, 60000); break;
        case '--port-file': options.portFile = value; break;
        case '--log': options.log = value; break;
        default: fail(`unknown option ${argv[i]}`);
        }
    }
    return options;
}

function parseNumber(text, maximum) {
    if (!/^(0x[0-9a-fA-F]+|[0-9]+)$/.test(text)) fail(`not a number: ${text}`);
    const value = Number(text);
    if (value > maximum) fail(`out of range: ${text}`);
    return value;
}

function fail(message) {
    process.stderr.write(`availability_responder: ${message}\n`);
    process.exit(2);
}

// A query is the type byte 9, four zero bytes and a NUL-terminated name.
function isQuery(datagram) {
    return datagram.length >= 7
        && datagram[0] === 0x09
        && datagram.readUInt32BE(1) === 0
        && datagram[datagram.length - 1] === 0;
}

function currentFlags(options) {
    if (!options.flagsFile) return options.flags;
    try {
        return parseNumber(fs.readFileSync(options.flagsFile, 'utf8').trim(), 0xffffffff);
    } catch (error) {
        if (error.code === 'ENOENT') return options.flags;
        throw error;
    }
}

const options = parseArguments(process.argv.slice(2));
const socket = dgram.createSocket('udp4');

socket.on('message', (datagram, sender) => {
    const answered = isQuery(datagram);
    if (answered) {
        const reply = Buffer.alloc(7);
        reply[0] = 0xfe;
        reply[1] = 0xfd;
        reply[2] = datagram[0];
        reply.writeUInt32BE(currentFlags(options) >>> 0, 3);
        setTimeout(() => socket.send(reply, sender.port, sender.address), options.delay);
    }
    if (options.log) {
        fs.appendFileSync(options.log,
            `${sender.port} ${datagram.toString('hex')} ${answered ? 'answered' : 'ignored'}\n`);
    }
});

socket.on('error', (error) => fail(error.message));

socket.bind(options.port, '127.0.0.1', () => {
    const port = socket.address().port;
    if (options.portFile) {
        // Written whole under another name and renamed, so a reader never sees half a number.
        fs.writeFileSync(`${options.portFile}.partial`, `${port}\n`);
        fs.renameSync(`${options.portFile}.partial`, options.portFile);
    }
});

for (const signal of ['SIGTERM', 'SIGINT']) {
    process.on(signal, () => socket.close(() => process.exit(0)));
}
