// Lumora Center's window moves under KWin. Lumora Center loads this script over D-Bus when it starts
// and unloads it when it quits. The script says when a user starts, steps and ends a move (or resize)
// of a window, and where a window went once KWin placed it; and it places the windows Lumora Center
// asks for. Everything goes over Lumora Center's object on the session bus. The glasses' host (a
// process of its own, which may load this script where Lumora Center does not run) has its main window
// put on a screen and in or out of full screen over its own bus name, from the same script.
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
// window here), above the window being dragged, outside the task bar and the switcher. A window that
// replaces another of its title (a new preview for the next frame hovered) may come after the request
// while the one it replaces is still listed: every window of the title listed now takes the request,
// and so does every one of that title that comes later, until the next request. The request is kept:
// on a busy desktop a replaced preview can be shown after its successor's request, and had it taken
// the request away, the successor would have stood where KWin places a new window.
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
        if (windows[i].pid === request.pid && String(windows[i].caption) === request.title)
            placeOwnWindow(windows[i], request);
    }
    ownPlaces[request.title] = request;
}

function placeWhenShown(window) {
    var request = window ? ownPlaces[String(window.caption)] : undefined;
    if (!request || window.pid !== request.pid) return;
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

// The glasses' host's requests, over the bus name its process takes for them: each is answered by its
// serial with what KWin has now (the host's front window, the screens).
var hostService = "com.kavo.LumoraCenter.VeyraHostDesktop";
var hostPath = "/com/kavo/LumoraCenter/KWinHostWindow";
var hostIface = "com.kavo.LumoraCenter.KWinHostWindow";

// The process's front window: the active one where it is that process's, else its last normal one.
function windowOfProcess(pid) {
    var active = workspace.activeClient;
    if (active && active.pid === pid && active.normalWindow) return active;
    var found = null;
    var all = workspace.clientList();
    for (var i = 0; i < all.length; ++i) {
        if (all[i].pid === pid && all[i].normalWindow) found = all[i];
    }
    return found;
}

function rectangle(r) { return [r.x, r.y, r.width, r.height]; }

function hostScreens() {
    var screens = [];
    for (var i = 0; i < workspace.numScreens; ++i) {
        screens.push({frame: rectangle(workspace.clientArea(KWin.ScreenArea, i, workspace.currentDesktop)),
                      work: rectangle(workspace.clientArea(KWin.PlacementArea, i, workspace.currentDesktop))});
    }
    return screens;
}

function hostAnswer(request) {
    var answer = {screens: hostScreens(), cursor: [workspace.cursorPos.x, workspace.cursorPos.y]};
    var window = request.pid > 0 ? windowOfProcess(request.pid) : null;
    if (window && request.fullscreen !== undefined) window.fullScreen = request.fullscreen;
    if (window && request.frame && request.frame.length === 4) {
        window.fullScreen = false;
        setFrame(window, request.frame);
    }
    if (window) answer.window = {frame: rectangle(window.frameGeometry), fullscreen: window.fullScreen};
    return answer;
}

function hostPoll() {
    callDBus(hostService, hostPath, hostIface, "NextRequest", function (text) {
        var request = {};
        try {
            request = JSON.parse(text);
        } catch (e) {
        }
        if (request.quit) return;
        if (request.serial !== undefined) {
            callDBus(hostService, hostPath, hostIface, "Answer", String(request.serial),
                     JSON.stringify(hostAnswer(request)));
        }
        hostPoll();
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
hostPoll();
