#!/usr/bin/python3
"""A GNOME Shell 43 Wayland session of its own for the checks: gnome-shell headless
with one virtual monitor of 1280x800 (software rendering, Xwayland only when asked), as
the unprivileged account pg-wayland-test with a private runtime folder, home, session
bus and system bus. The system bus is served by python3-dbusmock's logind template,
which is all gnome-shell asks of it here. Run by root (mutter, like every
compositor, refuses root).

Settings live in dconf under the private home (dconf-service is started by the
private session bus); extensions are read from the home's data folder, which the
caller fills. The test-only extension in tests/gnome/ turns on the shell's unsafe
mode, which opens org.gnome.Shell.Eval and the screenshot interface to the checks.

Run as the account inside a session (the class does this itself):
  /usr/bin/python3 gnome_session.py shot OUT.png     a picture of the whole stage
  /usr/bin/python3 gnome_session.py eval SCRIPT      prints the result as JSON
  /usr/bin/python3 gnome_session.py click X Y [BUTTON]
                            a click at X, Y through org.gnome.Mutter.RemoteDesktop
                            (BUTTON 0: the pointer only moves)
Needs the system's python3 (python3-dbus, python3-gi with GdkPixbuf).
"""
import json, os, shutil, subprocess, sys, tempfile, time

WIDTH, HEIGHT = 1280, 800
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from user_session import UserSession  # noqa: E402

ROOT = os.path.dirname(HERE)
HELPER_UUID = "pellory-garden-checks@orravane.com"
HELPER_DIR = os.path.join(ROOT, "tests/gnome", HELPER_UUID)
WALLPAPER_APP_ID = "com.orravane.PelloryGarden.Wallpaper"
BTN_LEFT = 0x110
SESSION_ID = "c1"


def capture(path):
    """The stage as a PNG at path, written by the shell, as (width, height, RGB bytes)."""
    import dbus
    bus = dbus.SessionBus()
    shot = dbus.Interface(bus.get_object("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot"),
                          "org.gnome.Shell.Screenshot")
    ok, written = shot.Screenshot(False, False, path)
    if not ok:
        raise SystemExit("the shell refused the screenshot (is the checks extension enabled?)")
    import gi
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf
    pixbuf = GdkPixbuf.Pixbuf.new_from_file(str(written))
    width, height, stride = pixbuf.get_width(), pixbuf.get_height(), pixbuf.get_rowstride()
    channels = pixbuf.get_n_channels()
    data = pixbuf.get_pixels()
    rgb = bytearray(width * height * 3)
    for y in range(height):
        row = data[y * stride:y * stride + width * channels]
        out = y * width * 3
        for c in range(3):
            rgb[out + c:out + width * 3:3] = row[c::channels]
    return width, height, bytes(rgb)


def evaluate(script):
    """Runs script in the shell; returns (ok, result text)."""
    import dbus
    bus = dbus.SessionBus()
    shell = dbus.Interface(bus.get_object("org.gnome.Shell", "/org/gnome/Shell"), "org.gnome.Shell")
    ok, result = shell.Eval(script)
    return bool(ok), str(result)


def pointer():
    ok, at = evaluate("JSON.stringify(global.get_pointer().slice(0, 2))")
    return tuple(json.loads(json.loads(at)))


def remote_input(actions):
    """Runs actions(session) in a remote-desktop session of mutter's, which is kept
    short: mutter drops one that waits."""
    import dbus
    bus = dbus.SessionBus()
    rd = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop"),
                        "org.gnome.Mutter.RemoteDesktop")
    path = rd.CreateSession()
    session = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop", path),
                             "org.gnome.Mutter.RemoteDesktop.Session")
    session.Start()
    try:
        actions(session)
    finally:
        session.Stop()


def click(x, y, button=BTN_LEFT):
    """A pointer click through mutter's RemoteDesktop. Absolute motion needs a
    screen-cast stream (and PipeWire); relative motion does not, so the pointer is
    moved by its distance from where the shell says it is (virtual devices get no
    pointer acceleration). Motion and buttons go through one session: the stage
    finds what is under each virtual device by that device's own motion."""
    px, py = pointer()

    def press(session):
        session.NotifyPointerMotionRelative(float(x - px), float(y - py))
        if button:
            session.NotifyPointerButton(button, True)
            session.NotifyPointerButton(button, False)
    remote_input(press)
    if pointer() != (x, y):
        raise SystemExit(f"the pointer went to {pointer()}, not to {x}, {y}")


class GnomeSession(UserSession):
    def __init__(self, binary=None, log_dir=None, extensions=(), enabled=(), env=None, monitors=1,
                 xwayland=False):
        """extensions: folders of extensions to install (their names are their UUIDs);
        the checks extension always is. enabled: UUIDs enabled at start (the checks
        extension always is). env: more environment for the shell and its children.
        monitors: how many virtual monitors of WIDTH x HEIGHT, side by side.
        xwayland: the shell also serves X11 clients through Xwayland, as a user's
        session does (the shell's DISPLAY and XAUTHORITY are read through eval)."""
        self.monitors = monitors
        self.xwayland = xwayland
        sys.path.insert(0, HERE)
        from wayland_figures import account  # the account the Wayland checks run as
        self.user = account()
        self.dir = tempfile.mkdtemp(prefix="pg-gnome-")
        os.chmod(self.dir, 0o755)
        self.log_dir = log_dir or self.dir
        self.run_dir = os.path.join(self.dir, "run")
        self.home = os.path.join(self.dir, "home")
        self.bin = os.path.join(self.dir, "bin")
        self.extensions_dir = os.path.join(self.home, ".local/share/gnome-shell/extensions")
        for d in (self.run_dir, self.home, self.bin, self.extensions_dir,
                  os.path.join(self.home, ".config/pellory-garden")):
            os.makedirs(d, exist_ok=True)
        for script in (os.path.abspath(__file__), os.path.join(HERE, "user_session.py")):
            shutil.copy(script, self.bin)
        for folder in (HELPER_DIR, *extensions):
            self.install_extension(folder)
        self.binary = None
        if binary:
            self.binary = os.path.join(self.bin, "pellory-garden")
            shutil.copy(binary, self.binary)
        with open(os.path.join(self.home, ".config/pellory-garden/defaults.json"), "w") as f:
            f.write('{"mode": "aurora", "askedLoginItem": true, "toldNoTray": true}')
        self.chown()
        os.chmod(self.run_dir, 0o700)
        self.env = {
            "PATH": self.bin + ":/usr/local/bin:/usr/bin:/bin", "HOME": self.home,
            "USER": self.user.pw_name, "LOGNAME": self.user.pw_name,
            "XDG_RUNTIME_DIR": self.run_dir,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local/share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(self.run_dir, "bus"),
            "DBUS_SYSTEM_BUS_ADDRESS": "unix:path=" + os.path.join(self.dir, "system_bus"),
            "XDG_SESSION_TYPE": "wayland", "XDG_CURRENT_DESKTOP": "GNOME",
            "XDG_SESSION_DESKTOP": "gnome", "DESKTOP_SESSION": "gnome",
            "WAYLAND_DISPLAY": "wayland-0", "LIBGL_ALWAYS_SOFTWARE": "1", "LANG": "C.UTF-8",
            # No accessibility bus in the session: GTK and the shell would wait for it.
            "NO_AT_BRIDGE": "1", "GTK_A11Y": "none",
            "XDG_SESSION_ID": SESSION_ID, "XDG_SEAT": "seat0", "XDG_SESSION_CLASS": "user",
        }
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]
        self.env.update(env or {})
        self.children = {}
        try:
            self.start_buses(enabled)
            self.start_shell()
        except BaseException:
            self.close()
            raise

    def start_buses(self, enabled):
        self.spawn("system-bus", ["dbus-daemon", "--session", "--nofork", "--address",
                                  self.env["DBUS_SYSTEM_BUS_ADDRESS"]])
        self.spawn("bus", ["dbus-daemon", "--session", "--nofork", "--address",
                           self.env["DBUS_SESSION_BUS_ADDRESS"]])
        self.wait_for(lambda: os.path.exists(os.path.join(self.run_dir, "bus"))
                      and os.path.exists(os.path.join(self.dir, "system_bus")), 20, "the buses")
        self.spawn("logind", ["/usr/bin/python3", "-m", "dbusmock", "--template", "logind"])
        self.wait_for(lambda: self.call(["gdbus", "introspect", "--system", "--dest", "org.freedesktop.login1",
                                         "--object-path", "/org/freedesktop/login1"]).returncode == 0,
                      20, "the mock logind")
        mock = "org.freedesktop.DBus.Mock"
        self.system_call("org.freedesktop.login1", "/org/freedesktop/login1", f"{mock}.AddSession",
                         SESSION_ID, "seat0", str(self.user.pw_uid), self.user.pw_name, "true")
        # The shell offers its lock screen only where a display manager answers.
        self.spawn("display-manager", ["/usr/bin/python3", "-m", "dbusmock", "--system",
                                       "org.gnome.DisplayManager", "/org/gnome/DisplayManager/Manager",
                                       "org.gnome.DisplayManager.Manager"])
        manager = "/org/gnome/DisplayManager/Manager"
        self.wait_for(lambda: self.system_call("org.gnome.DisplayManager", manager, f"{mock}.AddProperty",
                                               "org.gnome.DisplayManager.Manager", "Version", "<'43.0'>",
                                               check=False).returncode == 0, 20, "the mock display manager")
        self.system_call("org.gnome.DisplayManager", manager, f"{mock}.AddMethod",
                         "org.gnome.DisplayManager.Manager", "RegisterSession", "a{sv}", "", "")
        uuids = [HELPER_UUID, *enabled]
        self.gsettings("set", "org.gnome.shell", "enabled-extensions", json.dumps(uuids).replace('"', "'"))
        # What a first login would show over the desktop, and notices (unsafe mode
        # on) that would cover the top of the pictures for a while.
        self.gsettings("set", "org.gnome.shell", "welcome-dialog-last-shown-version", "'999'")
        self.gsettings("set", "org.gnome.desktop.notifications", "show-banners", "false")

    def install_extension(self, folder):
        target = os.path.join(self.extensions_dir, os.path.basename(os.path.normpath(folder)))
        shutil.rmtree(target, ignore_errors=True)
        shutil.copytree(folder, target)
        return target

    def chown(self):
        subprocess.run(["chown", "-R", f"{self.user.pw_uid}:{self.user.pw_gid}", self.dir], check=True)

    def system_call(self, dest, path, method, *args, check=True):
        r = self.call(["gdbus", "call", "--system", "--dest", dest, "--object-path", path,
                       "--method", method, *args])
        if check and r.returncode != 0:
            raise SystemExit(f"{method} on the private system bus failed: {r.stderr.strip()}")
        return r

    def gsettings(self, *args):
        r = self.call(["gsettings", *args])
        if r.returncode != 0:
            raise SystemExit(f"gsettings {' '.join(args)} failed: {r.stderr.strip()}")
        return r.stdout.strip()

    def start_shell(self, seconds=90):
        """Starts gnome-shell and waits until it has started up and left the overview
        it opens at login."""
        self.shell_started = time.time()
        monitors = [a for _ in range(self.monitors) for a in ("--virtual-monitor", f"{WIDTH}x{HEIGHT}")]
        # With Xwayland, mutter takes the first pair of X display numbers whose lock
        # files (/tmp/.X<n>-lock) are free, as Xvfb -displayfd does, so it never takes
        # one of another server's.
        x11 = [] if self.xwayland else ["--no-x11"]
        self.shell = self.spawn("gnome-shell", ["gnome-shell", "--headless", "--wayland", *x11,
                                                *monitors, "--wayland-display", "wayland-0"])
        forks = {}
        # Asked briefly, so that a stuck fork is found soon.
        self.wait_for(lambda: self.unstick(forks) and
                      self.eval("!Main.layoutManager._startingUp", timeout=2) == "true",
                      seconds, "gnome-shell (and its unsafe mode from the checks extension)")
        # The overview opens at the end of the start-up animation, which can still be
        # running when the shell answers.
        self.wait_for(lambda: self.eval("Main.overview.visible && !Main.overview.animationInProgress")
                      == "true", 20, "the overview of the login")
        self.eval("Main.overview.hide()")
        self.wait_for(lambda: self.eval("Main.overview.visible") == "false", 20, "the overview to close")
        return self.shell

    def unstick(self, forks, patience=2):
        """At start the shell spawns ibus-daemon with a JavaScript child setup, which
        can deadlock in the forked child on a lock another thread held at the fork;
        the shell then waits for the exec for ever. A child of the shell still running
        the shell's own binary after a few seconds is such a fork: ending it lets the
        shell carry on (the spawn just fails, as it does without ibus). Returns True."""
        shell = self.children.get("gnome-shell")
        if not shell:
            return True
        now = time.time()
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/stat") as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                if ppid != shell.pid or os.readlink(f"/proc/{pid}/exe") != os.readlink(f"/proc/{shell.pid}/exe"):
                    continue
            except (OSError, ValueError):
                continue
            first = forks.setdefault(pid, now)
            if now - first > patience:
                print(f"gnome session: ending the shell's fork {pid} stuck before its exec", flush=True)
                try:
                    os.kill(int(pid), 9)
                except OSError:
                    pass
        return True

    def stop_shell(self, seconds=10):
        return self.stop("gnome-shell", seconds)

    def waiting_is_over(self, what):
        shell = self.children.get("gnome-shell")
        return "gnome-shell" in what and shell is not None and shell.poll() is not None

    def helper(self, *args, timeout=60):
        return self.call(["/usr/bin/python3", os.path.join(self.bin, "gnome_session.py"), *args],
                         timeout=timeout)

    def eval(self, script, timeout=20):
        """The script's value as the shell's JSON text, or None when it threw or the
        shell did not answer within timeout seconds."""
        try:
            r = self.helper("eval", script, timeout=timeout)
        except subprocess.TimeoutExpired:
            return None
        if r.returncode != 0:
            return None
        ok, result = json.loads(r.stdout)
        return result if ok else None

    def eval_json(self, script):
        """The value of a script that returns JSON.stringify(...) of something."""
        out = self.eval(script)
        try:
            # The shell's reply is itself JSON: of a string, here.
            value = json.loads(out) if out not in (None, "") else None
            return json.loads(value) if isinstance(value, str) else value
        except ValueError:
            return None

    def screenshot(self, path):
        """Writes a PNG of the stage; returns (width, height, RGB bytes)."""
        inside = os.path.join(self.dir, "shot.png")
        r = self.helper("shot", inside)
        if r.returncode != 0:
            raise SystemExit("screenshot failed: " + r.stderr[-2000:])
        shutil.copy(inside, path)
        with open(os.path.join(self.dir, "shot.rgb"), "rb") as f:
            rgb = f.read()
        return WIDTH, HEIGHT, rgb

    def click(self, x, y, button=BTN_LEFT):
        """A click at x, y (button 0: the pointer only moves there)."""
        r = self.helper("click", str(x), str(y), str(button))
        if r.returncode != 0:
            raise SystemExit("click failed: " + r.stderr[-2000:])

    def client(self, name, kind, title=None):
        """A native Wayland window (GTK 3, GDK_BACKEND=wayland): kind "window" or
        "fullscreen". Returns the process; the window's title is name unless given."""
        return self.spawn(name, ["/usr/bin/python3", os.path.join(self.bin, "gnome_session.py"), "client",
                                 kind, title or name], env={"GDK_BACKEND": "wayland"})

    def windows(self):
        """Every window the shell manages: title, wm_class, client type (0 Wayland,
        1 X11), fullscreen, and whether it is on the taskbar and in alt-tab."""
        return self.eval_json(
            "JSON.stringify(global.get_window_actors().map(a => a.meta_window).map(w => ({"
            "title: w.get_title(), wmClass: w.get_wm_class(), app: w.get_gtk_application_id(),"
            "clientType: w.get_client_type(), fullscreen: w.is_fullscreen(),"
            "skipTaskbar: w.is_skip_taskbar(), pid: w.get_pid()})))") or []

    def lock(self):
        """Locks the screen through org.gnome.ScreenSaver, as the session's idle
        rule or the user's keys do; True once the shell says it is locked."""
        self.call(["gdbus", "call", "--session", "--dest", "org.gnome.ScreenSaver", "--object-path",
                   "/org/gnome/ScreenSaver", "--method", "org.gnome.ScreenSaver.Lock"])
        deadline = time.time() + 20
        while time.time() < deadline:
            if self.eval("Main.screenShield.locked") == "true":
                return True
            time.sleep(0.2)
        return False

    def unlock(self):
        """Ends the lock as the display manager does after a password (the test has
        none): through logind's Unlock of the session."""
        self.system_call("org.freedesktop.login1", f"/org/freedesktop/login1/session/{SESSION_ID}",
                         "org.freedesktop.login1.Session.Unlock")
        self.wait_for(lambda: self.eval("Main.screenShield.locked") == "false", 20, "the unlock")

    def extension_state(self, uuid):
        """The shell's state of an extension (1 enabled, 2 disabled, 3 error, ...)."""
        return self.eval_json(f"JSON.stringify((Main.extensionManager.lookup('{uuid}') || {{}}).state)")

    def set_extension(self, uuid, on):
        verb = "EnableExtension" if on else "DisableExtension"
        return self.call(["gdbus", "call", "--session", "--dest", "org.gnome.Shell.Extensions",
                          "--object-path", "/org/gnome/Shell/Extensions",
                          "--method", f"org.gnome.Shell.Extensions.{verb}", uuid])

    def close(self):
        # The shell first, so what it started ends with it; the buses last.
        for name in ["gnome-shell", *[n for n in reversed(list(self.children)) if n != "gnome-shell"]]:
            self.stop(name, 5)
        for signal in (15, 9):
            pids = self.leftovers()
            for pid in pids:
                try:
                    os.kill(pid, signal)
                except OSError:
                    pass
            deadline = time.time() + 3
            while pids and time.time() < deadline:
                pids = [p for p in pids if os.path.exists(f"/proc/{p}")]
                time.sleep(0.1)
        shutil.rmtree(self.dir, ignore_errors=True)


def client(kind, title):
    import gi
    gi.require_version("Gtk", "3.0")
    gi.require_version("Gdk", "3.0")
    from gi.repository import Gdk, GObject, Gtk
    display = Gdk.Display.get_default()
    kind_name = GObject.type_name(display) if display else "no display"
    if kind_name != "GdkWaylandDisplay":
        raise SystemExit(f"not a native Wayland client: {kind_name}")
    window = Gtk.Window(title=title)
    window.set_default_size(640, 400)
    # Orange, far from any scene's night colours.
    css = Gtk.CssProvider()
    css.load_from_data(b"window { background: #ee8f21; }")
    Gtk.StyleContext.add_provider_for_screen(Gdk.Screen.get_default(), css,
                                             Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)
    window.connect("destroy", Gtk.main_quit)
    if kind == "fullscreen":
        window.fullscreen()
    window.show_all()
    Gtk.main()


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "shot":
        width, height, rgb = capture(sys.argv[2])
        with open(os.path.join(os.path.dirname(sys.argv[2]), "shot.rgb"), "wb") as f:
            f.write(rgb)
        return
    if len(sys.argv) == 3 and sys.argv[1] == "eval":
        print(json.dumps(evaluate(sys.argv[2])))
        return
    if len(sys.argv) in (4, 5) and sys.argv[1] == "click":
        click(int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]) if len(sys.argv) == 5 else BTN_LEFT)
        return
    if len(sys.argv) == 4 and sys.argv[1] == "client" and sys.argv[2] in ("window", "fullscreen"):
        client(sys.argv[2], sys.argv[3])
        return
    raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
