// A server that accepts connections, reads what comes, and never answers:
// the clients measured against it wait, idle, for as long as they run.
// Prints its port on the first line of its output.
const net = require("net");

const server = net.createServer((socket) => {
    socket.on("data", () => {});
    socket.on("error", () => {});
});
server.maxConnections = 100000;
server.listen({ host: "127.0.0.1", port: 0, backlog: 4096 }, () => {
    console.log(server.address().port);
});
