"""What the desktop sessions of the checks share: programs run as the session's
unprivileged account, with its environment, each logging to a file of its own.

A subclass sets user (a pwd entry), env, home, log_dir, run_dir (its private
XDG_RUNTIME_DIR) and children (name → Popen) before it starts anything."""
import os, subprocess, time


class UserSession:
    def demote(self):
        os.setgid(self.user.pw_gid)
        os.setgroups([])
        os.setuid(self.user.pw_uid)

    def spawn(self, name, argv, env=None):
        log = open(os.path.join(self.log_dir, name + ".log"), "ab")
        p = subprocess.Popen(argv, env={**self.env, **(env or {})}, preexec_fn=self.demote, cwd=self.home,
                             stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        log.close()
        self.children[name] = p
        return p

    def call(self, argv, timeout=60, env=None):
        return subprocess.run(argv, env={**self.env, **(env or {})}, preexec_fn=self.demote, cwd=self.home,
                              capture_output=True, text=True, timeout=timeout)

    def stop(self, name, seconds=10):
        p = self.children.pop(name, None)
        if not p:
            return None
        p.terminate()
        try:
            return p.wait(seconds)
        except subprocess.TimeoutExpired:
            p.kill()
            return p.wait()

    def leftovers(self):
        """The account's processes whose runtime folder is this session's, whoever
        started them (the bus starts services on its own)."""
        mine = ("XDG_RUNTIME_DIR=" + self.run_dir).encode()
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                if os.stat(f"/proc/{pid}").st_uid != self.user.pw_uid:
                    continue
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if mine in f.read().split(b"\0"):
                        found.append(int(pid))
            except OSError:
                continue
        return found

    def waiting_is_over(self, what):
        """True when what is waited for can no longer come (its program ended)."""
        return False

    def wait_for(self, test, seconds, what):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if test():
                return
            if self.waiting_is_over(what):
                break
            time.sleep(0.2)
        raise SystemExit(f"{what} did not come within {seconds} s; logs in {self.log_dir}")
