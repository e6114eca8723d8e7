// The peer for idle waiting: N GETs at once with Node's http.get, each
// waiting for a reply that does not come.
//
//   node node_idle_client.js N URL
const http = require("http");

const count = Number(process.argv[2]);
const url = process.argv[3];
const agent = new http.Agent({ keepAlive: false, maxSockets: Infinity });
for (let i = 0; i < count; ++i) {
    http.get(url, { agent }, (reply) => reply.resume()).on("error", () => {});
}
