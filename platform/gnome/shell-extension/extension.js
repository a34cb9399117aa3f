// Lumora Center's window moves in GNOME Shell. GNOME lets no program see or move another program's
// windows on Wayland, so the Shell does it for us: this extension tells Lumora Center when a user
// starts, steps and ends a move (or resize) of a window, and where a window went once the Shell placed
// it; it places the windows Lumora Center asks for, keeps Lumora Center's overlays above the others and
// out of the overview and the window switcher, and puts the glasses' host window on a monitor and in or
// out of full screen.
//
// It answers only the current owner of Lumora Center's bus name (the glasses' host relay's name for the
// host window), and tells only that owner. Lumora Center's own windows are neither reported nor moved.
// Places are in Lumora Center's coordinates: the primary monitor's top left corner is 0,0.
'use strict';

const { Gio, GLib, Meta } = imports.gi;
const AltTab = imports.ui.altTab;
const Config = imports.misc.config;
const Workspace = imports.ui.workspace;

const APP_NAME = 'com.kavo.LumoraCenter';
const HOST_NAME = 'com.kavo.LumoraCenter.VeyraHost';
const OBJECT_PATH = '/com/kavo/LumoraCenter/ShellWindows';
const INTERFACE = 'com.kavo.LumoraCenter.ShellWindows';
const INTERFACE_VERSION = 1;
// While a grab lasts, the pointer is looked at this often: a window held by the Shell's constraints
// stops moving while the pointer goes on.
const POINTER_STEP_MS = 50;
// A frame asked for is answered once the window has it. A client may leave it unsaid (Debian 12's Qt
// takes the new size but keeps its old window geometry when the Shell had stopped drawing it, as under
// our overlay), so the frame is asked again this often, at most this many times, and then given up
// well inside the caller's own timeout of its call.
const PLACE_AGAIN_MS = 150;
const PLACE_ATTEMPTS = 8;

const INTERFACE_XML = `
<node>
  <interface name="${INTERFACE}">
    <method name="Describe">
      <arg type="s" direction="out" name="facts"/>
    </method>
    <method name="SetFrame">
      <arg type="s" direction="in" name="id"/>
      <arg type="i" direction="in" name="x"/>
      <arg type="i" direction="in" name="y"/>
      <arg type="i" direction="in" name="width"/>
      <arg type="i" direction="in" name="height"/>
      <arg type="b" direction="out" name="placed"/>
    </method>
    <method name="PlaceOwnWindow">
      <arg type="s" direction="in" name="title"/>
      <arg type="i" direction="in" name="x"/>
      <arg type="i" direction="in" name="y"/>
      <arg type="i" direction="in" name="width"/>
      <arg type="i" direction="in" name="height"/>
      <arg type="b" direction="out" name="taken"/>
    </method>
    <method name="WorkAreas">
      <arg type="s" direction="out" name="monitors"/>
    </method>
    <method name="MoveToMonitor">
      <arg type="u" direction="in" name="pid"/>
      <arg type="s" direction="in" name="connector"/>
      <arg type="b" direction="out" name="moved"/>
    </method>
    <method name="PlaceWindowOf">
      <arg type="u" direction="in" name="pid"/>
      <arg type="i" direction="in" name="x"/>
      <arg type="i" direction="in" name="y"/>
      <arg type="i" direction="in" name="width"/>
      <arg type="i" direction="in" name="height"/>
      <arg type="b" direction="out" name="placed"/>
    </method>
    <method name="SetFullscreen">
      <arg type="u" direction="in" name="pid"/>
      <arg type="b" direction="in" name="fullscreen"/>
      <arg type="b" direction="out" name="done"/>
    </method>
    <method name="WindowOf">
      <arg type="u" direction="in" name="pid"/>
      <arg type="s" direction="out" name="window"/>
    </method>
  </interface>
</node>`;

function busCall(method, parameters, replyType) {
    return new Promise((resolve, reject) => {
        Gio.DBus.session.call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', method,
            parameters, new GLib.VariantType(replyType), Gio.DBusCallFlags.NONE, 2000, null,
            (connection, result) => {
                try {
                    resolve(connection.call_finish(result).deep_unpack()[0]);
                } catch (e) {
                    reject(e);
                }
            });
    });
}

// The current owner of a bus name and its process, as the bus says them.
class Peer {
    constructor(name) {
        this.name = name;
        this.owner = null;
        this.pid = 0;
        this._watch = Gio.bus_watch_name_on_connection(Gio.DBus.session, name, Gio.BusNameWatcherFlags.NONE,
            (connection, busName, owner) => this._appeared(owner).catch(() => {}),
            () => {
                this.owner = null;
                this.pid = 0;
            });
    }

    // Taken only under the Shell's own user id, as a name of the program's own would be.
    async _appeared(owner) {
        const uid = await busCall('GetConnectionUnixUser', new GLib.Variant('(s)', [owner]), '(u)');
        const pid = await busCall('GetConnectionUnixProcessID', new GLib.Variant('(s)', [owner]), '(u)');
        if (uid !== new Gio.Credentials().get_unix_user())
            return;
        this.owner = owner;
        this.pid = pid;
    }

    // Whether `sender` owns the name now; asked of the bus when the watch has not heard of it yet.
    async owns(sender) {
        if (sender && sender === this.owner && this.pid)
            return true;
        const owner = await busCall('GetNameOwner', new GLib.Variant('(s)', [this.name]), '(s)').catch(() => null);
        if (!owner || owner !== sender)
            return false;
        await this._appeared(owner);
        return this.owner === sender;
    }

    destroy() {
        Gio.bus_unwatch_name(this._watch);
    }
}

function origin() {
    const rect = global.display.get_monitor_geometry(global.display.get_primary_monitor());
    return [rect.x, rect.y];
}

function frameOf(window) {
    const [ox, oy] = origin();
    const frame = window.get_frame_rect();
    return [frame.x - ox, frame.y - oy, frame.width, frame.height];
}

function isNormal(window) {
    return window && window.get_window_type() === Meta.WindowType.NORMAL;
}

function windows() {
    return global.get_window_actors().map(actor => actor.get_meta_window()).filter(w => w);
}

var LumoraWindows = class LumoraWindows {
    enable() {
        this._app = new Peer(APP_NAME);
        this._host = new Peer(HOST_NAME);
        this._ownPlaces = new Map();  // title -> frame, for the next window of ours of that title
        this._overlays = new Set();  // our windows placed on request: above, out of the overview
        this._followed = new Map();  // window -> signal ids, for the windows we moved
        this._placing = new Map();  // window -> the end of its placement under way
        this._grab = null;

        this._object = Gio.DBusExportedObject.wrapJSObject(INTERFACE_XML, this);
        this._object.export(Gio.DBus.session, OBJECT_PATH);

        this._displaySignals = [
            global.display.connect('grab-op-begin', (display, window, op) => this._grabBegan(window, op)),
            global.display.connect('grab-op-end', () => this._grabEnded()),
            global.display.connect('window-created', (display, window) => this._created(window)),
        ];

        const self = this;
        this._isOverviewWindow = Workspace.Workspace.prototype._isOverviewWindow;
        const isOverviewWindow = this._isOverviewWindow;
        Workspace.Workspace.prototype._isOverviewWindow = function (window) {
            return !self._overlays.has(window) && isOverviewWindow.call(this, window);
        };
        this._getWindowList = AltTab.WindowSwitcherPopup.prototype._getWindowList;
        const getWindowList = this._getWindowList;
        AltTab.WindowSwitcherPopup.prototype._getWindowList = function () {
            return getWindowList.call(this).filter(window => !self._overlays.has(window));
        };
    }

    disable() {
        Workspace.Workspace.prototype._isOverviewWindow = this._isOverviewWindow;
        AltTab.WindowSwitcherPopup.prototype._getWindowList = this._getWindowList;
        this._grabEnded();
        for (const end of [...this._placing.values()])
            end(false);
        for (const id of this._displaySignals)
            global.display.disconnect(id);
        for (const [window, ids] of this._followed)
            ids.forEach(id => window.disconnect(id));
        this._followed.clear();
        this._object.unexport();
        this._object = null;
        this._app.destroy();
        this._host.destroy();
        this._overlays.clear();
        this._ownPlaces.clear();
    }

    _isOurs(window) {
        return this._app.pid !== 0 && window.get_pid() === this._app.pid;
    }

    // Told to the owner of Lumora Center's name only, and only once its process is known, so that none
    // of its own windows is ever told of.
    _report(event, window) {
        if (!this._app.owner || !this._app.pid || !isNormal(window) || this._isOurs(window))
            return;
        const [ox, oy] = origin();
        const [px, py] = global.get_pointer();
        const details = JSON.stringify({
            id: String(window.get_id()),
            pid: window.get_pid(),
            resourceClass: window.get_wm_class() || '',
            frame: frameOf(window),
            cursor: [px - ox, py - oy],
        });
        Gio.DBus.session.call(this._app.owner, OBJECT_PATH, INTERFACE, 'Report',
            new GLib.Variant('(ss)', [event, details]), null, Gio.DBusCallFlags.NO_AUTO_START, 2000, null,
            (connection, result) => {
                try {
                    connection.call_finish(result);
                } catch (e) {
                    // Lumora Center went or is busy: the next report says where things are.
                }
            });
    }

    _grabBegan(window, op) {
        this._grabEnded();
        // The user's own move or resize of a window being placed wins.
        this._placing.get(window)?.(false);
        if (!isNormal(window) || op === Meta.GrabOp.NONE)
            return;
        const step = () => this._report('step', window);
        const pointer = global.get_pointer();
        this._grab = {
            window,
            signals: [window.connect('position-changed', step), window.connect('size-changed', step)],
            pointer: [pointer[0], pointer[1]],
            timer: GLib.timeout_add(GLib.PRIORITY_DEFAULT, POINTER_STEP_MS, () => {
                const [x, y] = global.get_pointer();
                if (x !== this._grab.pointer[0] || y !== this._grab.pointer[1]) {
                    this._grab.pointer = [x, y];
                    step();
                }
                return GLib.SOURCE_CONTINUE;
            }),
        };
        this._report('start', window);
    }

    _grabEnded() {
        const grab = this._grab;
        if (!grab)
            return;
        this._grab = null;
        grab.signals.forEach(id => grab.window.disconnect(id));
        GLib.source_remove(grab.timer);
        this._report('finish', grab.window);
    }

    // Where a window we moved went, once the Shell and its program settled it.
    _follow(window) {
        if (this._followed.has(window))
            return;
        const moved = () => {
            if (!this._grab || this._grab.window !== window)
                this._report('frame', window);
        };
        this._followed.set(window, [
            window.connect('position-changed', moved),
            window.connect('size-changed', moved),
            window.connect('unmanaged', () => {
                this._report('closed', window);
                this._followed.get(window).forEach(id => window.disconnect(id));
                this._followed.delete(window);
            }),
        ]);
    }

    _created(window) {
        if (!this._isOurs(window))
            return;
        const check = () => this._placeWhenShown(window);
        const id = window.connect('notify::title', check);
        window.connect('unmanaged', () => {
            window.disconnect(id);
            this._overlays.delete(window);
        });
        check();
    }

    _placeWhenShown(window) {
        const frame = this._ownPlaces.get(window.get_title());
        if (!frame)
            return;
        this._ownPlaces.delete(window.get_title());
        this._placeOwn(window, frame);
    }

    _placeOwn(window, frame) {
        this._overlays.add(window);
        window.make_above();
        const place = () => {
            const [ox, oy] = origin();
            window.move_resize_frame(false, frame[0] + ox, frame[1] + oy, frame[2], frame[3]);
        };
        place();
        // The Shell places a window once more when it first shows it.
        const actor = window.get_compositor_private();
        if (!actor || !actor.visible) {
            const id = window.connect('shown', () => {
                window.disconnect(id);
                place();
            });
        }
    }

    // Places a window at a frame (the Shell's coordinates); true once it has it, false when it does not
    // take it, a newer placement or a user's grab of the window came first, or the window went.
    _place(window, x, y, width, height) {
        this._placing.get(window)?.(false);
        return new Promise(resolve => {
            const holds = () => {
                const frame = window.get_frame_rect();
                return frame.x === x && frame.y === y && frame.width === width && frame.height === height;
            };
            let asked = 0, settling = 0, again = 0;
            const signals = [];
            const end = placed => {
                if (this._placing.get(window) !== end)
                    return;
                this._placing.delete(window);
                signals.forEach(id => window.disconnect(id));
                if (settling)
                    GLib.source_remove(settling);
                if (again)
                    GLib.source_remove(again);
                resolve(placed);
            };
            const ask = () => {
                ++asked;
                window.move_resize_frame(true, x, y, width, height);
            };
            // Looked at once the Shell has handled what the client committed.
            const settle = () => {
                settling = 0;
                if (holds())
                    end(true);
                return GLib.SOURCE_REMOVE;
            };
            const changed = () => {
                if (!settling)
                    settling = GLib.idle_add(GLib.PRIORITY_DEFAULT_IDLE, settle);
            };
            this._placing.set(window, end);
            signals.push(window.connect('position-changed', changed), window.connect('size-changed', changed),
                window.connect('unmanaged', () => end(false)));
            again = GLib.timeout_add(GLib.PRIORITY_DEFAULT, PLACE_AGAIN_MS, () => {
                if (holds()) {
                    again = 0;
                    end(true);
                    return GLib.SOURCE_REMOVE;
                }
                if (asked >= PLACE_ATTEMPTS) {
                    again = 0;
                    end(false);
                    return GLib.SOURCE_REMOVE;
                }
                ask();
                return GLib.SOURCE_CONTINUE;
            });
            ask();
            // A move alone is taken within the call; a window already there says nothing.
            changed();
        });
    }

    // The front normal window of a process not ours.
    _windowOf(pid) {
        const all = global.display.get_tab_list(Meta.TabList.NORMAL_ALL, null);
        return all.find(w => w.get_pid() === pid && !this._isOurs(w)) ||
            windows().find(w => isNormal(w) && w.get_pid() === pid && !this._isOurs(w)) || null;
    }

    async _answer(invocation, peers, work) {
        const sender = invocation.get_sender();
        let allowed = false;
        for (const peer of peers) {
            // eslint-disable-next-line no-await-in-loop
            if (await peer.owns(sender).catch(() => false)) {
                allowed = true;
                break;
            }
        }
        if (!allowed) {
            invocation.return_dbus_error('org.freedesktop.DBus.Error.AccessDenied',
                `only ${peers.map(p => p.name).join(' or ')} may ask this`);
            return;
        }
        try {
            invocation.return_value(await work());
        } catch (e) {
            invocation.return_dbus_error('org.freedesktop.DBus.Error.Failed', String(e));
        }
    }

    DescribeAsync(params, invocation) {
        this._answer(invocation, [this._app, this._host], () => new GLib.Variant('(s)', [JSON.stringify({
            interface: INTERFACE_VERSION,
            shell: Config.PACKAGE_VERSION,
        })]));
    }

    SetFrameAsync([id, x, y, width, height], invocation) {
        this._answer(invocation, [this._app], () => {
            const window = windows().find(w => String(w.get_id()) === id);
            if (!isNormal(window) || this._isOurs(window) || width < 1 || height < 1)
                return new GLib.Variant('(b)', [false]);
            if (window.is_fullscreen())
                window.unmake_fullscreen();
            if (window.get_maximized())
                window.unmaximize(Meta.MaximizeFlags.BOTH);
            this._follow(window);
            const [ox, oy] = origin();
            return this._place(window, x + ox, y + oy, width, height).then(placed => new GLib.Variant('(b)', [placed]));
        });
    }

    PlaceOwnWindowAsync([title, x, y, width, height], invocation) {
        this._answer(invocation, [this._app], () => {
            if (!title || width < 1 || height < 1)
                return new GLib.Variant('(b)', [false]);
            const frame = [x, y, width, height];
            // A window that replaces another of its title (a new preview for the next frame hovered)
            // comes after this request while the one it replaces is still listed: every window of the
            // title takes the frame, and so does the next one of that title to come.
            for (const window of windows().filter(w => this._isOurs(w) && w.get_title() === title))
                this._placeOwn(window, frame);
            this._ownPlaces.set(title, frame);
            return new GLib.Variant('(b)', [true]);
        });
    }

    // Each monitor's frame and the work area the panels leave on it.
    WorkAreasAsync(params, invocation) {
        this._answer(invocation, [this._app, this._host], () => {
            const [ox, oy] = origin();
            const workspace = global.workspace_manager.get_active_workspace();
            const monitors = [];
            for (let i = 0; i < global.display.get_n_monitors(); ++i) {
                const frame = global.display.get_monitor_geometry(i);
                const work = workspace.get_work_area_for_monitor(i);
                monitors.push({
                    frame: [frame.x - ox, frame.y - oy, frame.width, frame.height],
                    work: [work.x - ox, work.y - oy, work.width, work.height],
                });
            }
            return new GLib.Variant('(s)', [JSON.stringify(monitors)]);
        });
    }

    MoveToMonitorAsync([pid, connector], invocation) {
        this._answer(invocation, [this._app, this._host], () => {
            const window = this._windowOf(pid);
            const monitor = Meta.MonitorManager.get().get_monitor_for_connector(connector);
            if (!window || monitor < 0)
                return new GLib.Variant('(b)', [false]);
            window.move_to_monitor(monitor);
            return new GLib.Variant('(b)', [true]);
        });
    }

    // The front window of a process (the glasses' host's) placed at a frame; out of full screen first.
    PlaceWindowOfAsync([pid, x, y, width, height], invocation) {
        this._answer(invocation, [this._app, this._host], () => {
            const window = this._windowOf(pid);
            if (!window || width < 1 || height < 1)
                return new GLib.Variant('(b)', [false]);
            if (window.is_fullscreen())
                window.unmake_fullscreen();
            if (window.get_maximized())
                window.unmaximize(Meta.MaximizeFlags.BOTH);
            const [ox, oy] = origin();
            return this._place(window, x + ox, y + oy, width, height).then(placed => new GLib.Variant('(b)', [placed]));
        });
    }

    SetFullscreenAsync([pid, fullscreen], invocation) {
        this._answer(invocation, [this._app, this._host], () => {
            const window = this._windowOf(pid);
            if (!window)
                return new GLib.Variant('(b)', [false]);
            if (fullscreen)
                window.make_fullscreen();
            else
                window.unmake_fullscreen();
            return new GLib.Variant('(b)', [true]);
        });
    }

    WindowOfAsync([pid], invocation) {
        this._answer(invocation, [this._app, this._host], () => {
            const window = this._windowOf(pid);
            if (!window)
                return new GLib.Variant('(s)', ['{}']);
            const monitor = window.get_monitor();
            const [ox, oy] = origin();
            const rect = global.display.get_monitor_geometry(monitor);
            return new GLib.Variant('(s)', [JSON.stringify({
                id: String(window.get_id()),
                frame: frameOf(window),
                monitor: [rect.x - ox, rect.y - oy, rect.width, rect.height],
                fullscreen: window.is_fullscreen(),
            })]);
        });
    }
};

function init() {
    return new LumoraWindows();
}
