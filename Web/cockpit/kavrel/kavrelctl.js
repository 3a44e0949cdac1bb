// SPDX-License-Identifier: MIT
// kavrelctl through Cockpit's bridge: each command's --json document, and
// monitor's events line by line. Commands ask for administrative access
// where the user has turned it on; kavrelctl then reaches the control socket.

const kSpawnOptions = { superuser: "try", err: "message" };

function parseDocument(output) {
    try {
        return JSON.parse(output);
    } catch (e) {
        return null;
    }
}

// A run that printed no document: kavrelctl missing, or killed.
function noDocument(args, exception) {
    const message = exception.message || cockpit.message(exception);
    return { error: { message: "kavrelctl " + args[0] + ": " + message }, exit: exception.exit_status };
}

// Runs kavrelctl --json ARGS..., with input on its standard input when given.
// Resolves with its document: kavrelctl prints one on failure too ({"error"}),
// and a status with some values unread exits non-zero with every value in it.
export function run(args, input) {
    return new Promise(resolve => {
        const process = cockpit.spawn(["kavrelctl", "--json", ...args], kSpawnOptions);
        process.then(output => resolve(parseDocument(output) || noDocument(args, {})))
                .catch((exception, output) => resolve(parseDocument(output) || noDocument(args, exception)));
        if (input !== undefined)
            process.input(input);
    });
}

// Runs kavrelctl --json monitor: onDocument(document) for each line (events,
// or the error that ended it); onEnd() once it has ended.
export function monitor(onDocument, onEnd) {
    const process = cockpit.spawn(["kavrelctl", "--json", "monitor"], kSpawnOptions);
    process.stream(data => {
        const end = data.lastIndexOf("\n");
        data.slice(0, end + 1).split("\n")
                .filter(line => line !== "")
                .forEach(line => onDocument(parseDocument(line) || { error: { message: line } }));
        return end + 1;
    });
    process.then(onEnd, onEnd);
    return process;
}
