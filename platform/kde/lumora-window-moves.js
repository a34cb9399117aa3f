// Lumora Center's window moves under KWin. Lumora Center loads this script over D-Bus when it starts
// and unloads it when it quits. The script says when a user starts, steps and ends a move (or resize)
// of a window, and where a window went once KWin placed it; and it places the windows Lumora Center
// asks for. Everything goes over Lumora Center's object on the session bus.
var service = "com.kavo.LumoraCenter";
var path = "/com/kavo/LumoraCenter/KWinWindows";
var iface = "com.kavo.LumoraCenter.KWinWindows";

function details(window) {
    var frame = window.frameGeometry;
    var cursor = workspace.cursorPos;
    return JSON.stringify({
        id: String(window.internalId),
        pid: window.pid,
        resourceClass: String(window.resourceClass),
        frame: [frame.x, frame.y, frame.width, frame.height],
        cursor: [cursor.x, cursor.y]
    });
}

function report(event, window) {
    callDBus(service, path, iface, "Report", event, details(window));
}

function follow(window) {
    if (!window || !window.normalWindow) return;
    window.clientStartUserMovedResized.connect(function (w) { report("start", w); });
    window.clientStepUserMovedResized.connect(function (w) { report("step", w); });
    window.clientFinishUserMovedResized.connect(function (w) { report("finish", w); });
    // Where KWin put it after a request of ours or its own placing; a user's move says it above.
    window.frameGeometryChanged.connect(function (w) {
        if (!w.move && !w.resize) report("frame", w);
    });
}

// KWin takes a frame by its four edges; right and bottom are the last pixel's.
function setFrame(window, frame) {
    var x = frame[0], y = frame[1], width = frame[2], height = frame[3];
    window.frameGeometry = {
        x: x, y: y, width: width, height: height,
        left: x, top: y, right: x + width - 1, bottom: y + height - 1
    };
}

function place(request) {
    var windows = workspace.clientList();
    for (var i = 0; i < windows.length; ++i) {
        if (String(windows[i].internalId) === request.id) {
            setFrame(windows[i], request.frame);
            return;
        }
    }
}

// Lumora Center's own overlays of a drag, by title: placed where it asks (its toolkit cannot place a
// window here), above the window being dragged, outside the task bar and the switcher. A window not
// shown yet is placed when it comes.
var ownPlaces = {};

function placeOwnWindow(window, request) {
    window.keepAbove = true;
    window.skipTaskbar = true;
    window.skipSwitcher = true;
    window.skipPager = true;
    setFrame(window, request.frame);
}

function placeOwn(request) {
    var windows = workspace.clientList();
    for (var i = 0; i < windows.length; ++i) {
        if (windows[i].pid === request.pid && String(windows[i].caption) === request.title) {
            placeOwnWindow(windows[i], request);
            return;
        }
    }
    ownPlaces[request.title] = request;
}

function placeWhenShown(window) {
    var request = window ? ownPlaces[String(window.caption)] : undefined;
    if (!request || window.pid !== request.pid) return;
    delete ownPlaces[String(window.caption)];
    placeOwnWindow(window, request);
}

// One call waits for Lumora Center's next request; it answers "{}" now and then when it has none.
function poll() {
    callDBus(service, path, iface, "NextRequest", function (text) {
        var request = {};
        try {
            request = JSON.parse(text);
        } catch (e) {
        }
        if (request.quit) return;
        if (request.frame && request.frame.length === 4) {
            if (request.title !== undefined) placeOwn(request);
            else if (request.id) place(request);
        }
        poll();
    });
}

var windows = workspace.clientList();
for (var i = 0; i < windows.length; ++i) follow(windows[i]);
workspace.clientAdded.connect(follow);
workspace.clientAdded.connect(placeWhenShown);
workspace.clientRemoved.connect(function (window) {
    if (window && window.normalWindow) report("closed", window);
});
poll();
