/* The program as the shell's own Wayland client: started, adopted from a run of its
 * own, restarted after a crash, and stopped. */
const { Gio, GLib, Meta } = imports.gi;

var APP_NAME = 'com.orravane.PelloryGarden';
const APP_PATH = '/com/orravane/PelloryGarden';
const QUIT_GRACE_SECONDS = 3;
const ADOPT_WAIT_SECONDS = 5;
const RESTARTS_PER_MINUTE = 3;

function log(message) {
    console.log(`pellory-garden: ${message}`);
}

var Program = class Program {
    /* path: the program's file. onSpawned(client) runs when a child is started,
     * onStarted() when it owns the program's bus name, onStopped() when it no
     * longer runs. */
    constructor(path, { onSpawned, onStarted, onStopped }) {
        this._path = path;
        this._onSpawned = onSpawned;
        this._onStarted = onStarted;
        this._onStopped = onStopped;
        this._child = null;
        this._client = null;
        this._childPid = 0;
        this._restarts = [];
        this._adoptTimeout = 0;
        this._waitingForName = false;
        this._ownerPid = 0;
        // Who owns the program's name is known once the watch first reports.
        this._ownerKnown = false;
        this._launchWanted = false;
        this._nameWatch = Gio.bus_watch_name(Gio.BusType.SESSION, APP_NAME,
            Gio.BusNameWatcherFlags.NONE,
            (conn, name, owner) => this._nameAppeared(owner),
            () => this._nameVanished());
    }

    get client() {
        return this._child ? this._client : null;
    }

    get running() {
        return this._child !== null;
    }

    /* Starts the program unless ours runs; a run that is not ours is asked to quit first. */
    launch() {
        if (this._child || this._waitingForName)
            return;
        if (!this._ownerKnown) {
            this._launchWanted = true;
            return;
        }
        if (this._ownerPid === 0) {
            this._spawn();
            return;
        }
        log(`the running program (pid ${this._ownerPid}) is not the shell's own: asking it to quit`);
        callApp('Activate', new GLib.Variant('(ss)', ['quit', '']));
        this._waitingForName = true;
        this._adoptTimeout = GLib.timeout_add_seconds(GLib.PRIORITY_DEFAULT, ADOPT_WAIT_SECONDS, () => {
            this._adoptTimeout = 0;
            this._waitingForName = false;
            log(`the other run still owns ${APP_NAME} after ${ADOPT_WAIT_SECONDS} s; starting anyway`);
            this._spawn();
            return GLib.SOURCE_REMOVE;
        });
    }

    _nameAppeared(owner) {
        this._ownerPid = ownerPid(owner);
        if (this._child && this._ownerPid === this._childPid)
            this._onStarted();
        this._known();
    }

    _known() {
        this._ownerKnown = true;
        if (this._launchWanted) {
            this._launchWanted = false;
            this.launch();
        }
    }

    _nameVanished() {
        this._ownerPid = 0;
        if (!this._waitingForName) {
            this._known();
            return;
        }
        this._waitingForName = false;
        if (this._adoptTimeout) {
            GLib.source_remove(this._adoptTimeout);
            this._adoptTimeout = 0;
        }
        this._spawn();
    }

    _spawn() {
        const launcher = new Gio.SubprocessLauncher({ flags: Gio.SubprocessFlags.NONE });
        launcher.setenv('PELLORY_GARDEN_BACKEND', 'gnome-shell', true);
        let child;
        try {
            this._client = Meta.WaylandClient.new(launcher);
            child = this._client.spawnv(global.display, [this._path]);
        } catch (e) {
            log(`cannot start ${this._path}: ${e.message}`);
            this._client = null;
            return;
        }
        this._child = child;
        this._childPid = parseInt(child.get_identifier());
        log(`started ${this._path} (pid ${this._childPid})`);
        this._onSpawned(this._client);
        child.wait_async(null, () => this._exited(child));
    }

    _exited(child) {
        if (child !== this._child) {
            if (child === this._stopping)
                this._stopped();
            return;
        }
        this._child = null;
        this._client = null;
        this._childPid = 0;
        this._onStopped();
        const clean = child.get_if_exited() && child.get_exit_status() === 0;
        if (clean) {
            log('the program quit; it stays stopped until started again');
            return;
        }
        const how = child.get_if_exited() ? `exit status ${child.get_exit_status()}`
            : `signal ${child.get_term_sig()}`;
        const now = GLib.get_monotonic_time();
        this._restarts = this._restarts.filter(t => now - t < 60 * 1000000);
        if (this._restarts.length >= RESTARTS_PER_MINUTE) {
            log(`the program ended (${how}), the ${RESTARTS_PER_MINUTE + 1}th time within a minute; not restarting it`);
            return;
        }
        this._restarts.push(now);
        log(`the program ended (${how}); starting it again`);
        this.launch();
    }

    /* Quits the child over D-Bus, then SIGTERM and SIGKILL if it lingers; nothing of
     * this object is left once it has gone. */
    destroy() {
        Gio.bus_unwatch_name(this._nameWatch);
        if (this._adoptTimeout)
            GLib.source_remove(this._adoptTimeout);
        this._adoptTimeout = 0;
        const child = this._child;
        this._child = null;
        this._client = null;
        if (!child)
            return;
        this._stopping = child;
        callApp('Activate', new GLib.Variant('(ss)', ['quit', '']));
        this._stopTimeout = GLib.timeout_add_seconds(GLib.PRIORITY_DEFAULT, QUIT_GRACE_SECONDS, () => {
            child.send_signal(15);
            this._stopTimeout = GLib.timeout_add_seconds(GLib.PRIORITY_DEFAULT, QUIT_GRACE_SECONDS, () => {
                this._stopTimeout = 0;
                child.force_exit();
                return GLib.SOURCE_REMOVE;
            });
            return GLib.SOURCE_REMOVE;
        });
    }

    _stopped() {
        if (this._stopTimeout)
            GLib.source_remove(this._stopTimeout);
        this._stopTimeout = 0;
        this._stopping = null;
    }
};

/* Calls a method of the program's control interface; errors are logged. */
function callApp(method, parameters, onReply = null) {
    Gio.DBus.session.call(APP_NAME, APP_PATH, APP_NAME, method, parameters, null,
        Gio.DBusCallFlags.NONE, -1, null, (conn, result) => {
            try {
                const reply = conn.call_finish(result);
                if (onReply)
                    onReply(reply);
            } catch (e) {
                if (!Gio.DBusError.is_remote_error(e) ||
                    Gio.DBusError.get_remote_error(e) !== 'org.freedesktop.DBus.Error.ServiceUnknown')
                    log(`${method}: ${e.message}`);
                if (onReply)
                    onReply(null);
            }
        });
}

function ownerPid(owner) {
    try {
        const reply = Gio.DBus.session.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus',
            'org.freedesktop.DBus', 'GetConnectionUnixProcessID', new GLib.Variant('(s)', [owner]),
            null, Gio.DBusCallFlags.NONE, 1000, null);
        return reply.deepUnpack()[0];
    } catch (e) {
        return -1;
    }
}

const HANDOVER_NAME = 'com.orravane.PelloryGarden.ShellExtension';
const HANDOVER_PATH = '/com/orravane/PelloryGarden/ShellExtension';
const HANDOVER_XML = `<node>
  <interface name="${HANDOVER_NAME}">
    <method name="Launch"/>
  </interface>
</node>`;

/* The name a program started outside the shell looks for: it calls Launch() and
 * leaves the wallpaper to the shell's own child. */
var Handover = class Handover {
    constructor(launch) {
        this._object = Gio.DBusExportedObject.wrapJSObject(HANDOVER_XML, { Launch: launch });
        this._object.export(Gio.DBus.session, HANDOVER_PATH);
        this._name = Gio.bus_own_name_on_connection(Gio.DBus.session, HANDOVER_NAME,
            Gio.BusNameOwnerFlags.NONE, null, () => log(`another process owns ${HANDOVER_NAME}`));
    }

    destroy() {
        Gio.bus_unown_name(this._name);
        this._object.unexport();
    }
};
