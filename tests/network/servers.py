"""Private servers on loopback and two client mounts of each, for the networked-home runs.

Every server and client is started here with its own configuration and folders under one
temporary folder, and stopped by the pid it was started with. A set-up that cannot be made
raises Unavailable with one line saying why.
"""

import os
import shutil
import signal
import socket
import subprocess
import time


class Unavailable(Exception):
    pass


def run(args, env=None, timeout=60):
    done = subprocess.run(args, env=env, timeout=timeout, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return done.returncode, done.stdout


def need(*programs):
    for program in programs:
        if shutil.which(program) is None:
            raise Unavailable(f"{program} is not installed")
    if not os.path.exists("/dev/fuse"):
        raise Unavailable("/dev/fuse is missing")


def wait_for(check, seconds, what):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if check():
            return
        time.sleep(0.1)
    raise Unavailable(f"{what} did not come up within {seconds} s")


def port_open(host, port):
    try:
        with socket.create_connection((host, port), timeout=0.5):
            return True
    except OSError:
        return False


def mounted(path):
    with open("/proc/self/mountinfo") as info:
        return any(line.split()[4] == path for line in info)


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            if int(fields[1]) == pid:
                found.append(int(entry))
        except (OSError, IndexError, ValueError):
            pass
    return found


def stop(pid, grace=5.0):
    """Ends one process by its pid (and, as smbd's, the children it forked)."""
    if pid is None:
        return
    kids = children_of(pid)
    for target in [pid] + kids:
        try:
            os.kill(target, signal.SIGTERM)
        except ProcessLookupError:
            pass
    end = time.monotonic() + grace
    for target in [pid] + kids:
        while time.monotonic() < end:
            try:
                os.kill(target, 0)
            except ProcessLookupError:
                break
            try:
                os.waitpid(target, os.WNOHANG)
            except ChildProcessError:
                pass
            time.sleep(0.05)
        else:
            try:
                os.kill(target, signal.SIGKILL)
            except ProcessLookupError:
                pass


def unmount(path):
    if mounted(path):
        if run(["fusermount3", "-u", path])[0] != 0 and run(["umount", path])[0] != 0:
            run(["umount", "-l", path])


def read_pid(path, seconds=10):
    wait_for(lambda: os.path.exists(path) and open(path).read().strip(), seconds, path)
    return int(open(path).read().split()[0])


class FileSystem:
    """Two mounts, A and B, of one export; client_pid[m] is the FUSE client of mount m."""

    name = ""

    def __init__(self, root):
        self.root = os.path.join(root, self.name)
        os.makedirs(self.root)
        self.servers = []
        self.client_pid = {}
        self.mount_point = {}
        self.folder = {}

    def mount(self, which):
        raise NotImplementedError

    def remount(self, which):
        """A client that was killed: its dead mount goes, a new client takes its place."""
        stop(self.client_pid.get(which))
        unmount(self.mount_point[which])
        self.mount(which)

    def close(self):
        for which in list(self.mount_point):
            unmount(self.mount_point[which])
            stop(self.client_pid.get(which))
        for pid in reversed(self.servers):
            stop(pid)


class GlusterFs(FileSystem):
    name = "GlusterFS"
    host = "127.0.0.2"

    def __init__(self, root):
        need("glusterd", "gluster", "glusterfs")
        super().__init__(root)
        if port_open(self.host, 24007):
            raise Unavailable(f"another glusterd already listens on {self.host}:24007")
        self.work = os.path.join(self.root, "glusterd")
        self.brick = os.path.join(self.root, "brick")
        self.logs = os.path.join(self.root, "logs")
        for folder in (self.work, self.brick, self.logs):
            os.makedirs(folder)
        self.cli_socket = os.path.join(self.root, "cli.socket")
        volfile = os.path.join(self.root, "glusterd.vol")
        # A management daemon of its own: its state, its listening address and its command
        # socket private (bricks find it by the standard port, here on an address of its own).
        with open(volfile, "w") as out:
            out.write(f"""volume management
    type mgmt/glusterd
    option working-directory {self.work}
    option transport-type socket
    option transport.socket.bind-address {self.host}
    option transport.socket.listen-port 24007
    option transport.socket.read-fail-log off
    option glusterd-sockfile {self.cli_socket}
    option ping-timeout 0
    option event-threads 1
    option base-port 49652
    option max-port 49751
end-volume
""")
        daemon = subprocess.Popen(["glusterd", "-N", "-f", volfile, "-l",
                                   os.path.join(self.logs, "glusterd.log")],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        self.servers.append(daemon.pid)
        self.daemon = daemon
        try:
            wait_for(lambda: os.path.exists(self.cli_socket) and port_open(self.host, 24007),
                     30, "glusterd")
            self.volume = f"velmora{os.getpid()}"
            self.cli("volume", "create", self.volume, f"{self.host}:{self.brick}", "force")
            self.cli("volume", "start", self.volume)
            for which in "AB":
                self.mount(which)
        except Exception:
            self.close()
            raise

    def cli(self, *args):
        code, out = run(["gluster", "--mode=script", f"--glusterd-sock={self.cli_socket}",
                         f"--log-file={os.path.join(self.logs, 'cli.log')}", *args])
        if code != 0:
            raise Unavailable(f"gluster {' '.join(args[:2])} failed: {out.strip()}")
        return out

    def mount(self, which):
        point = os.path.join(self.root, "mount" + which)
        os.makedirs(point, exist_ok=True)
        pidfile = os.path.join(self.root, f"client{which}.pid")
        if os.path.exists(pidfile):
            os.remove(pidfile)
        code, out = run(["glusterfs", f"--volfile-server={self.host}",
                         f"--volfile-id={self.volume}", f"--pid-file={pidfile}",
                         f"--log-file={os.path.join(self.logs, 'client' + which + '.log')}",
                         point])
        if code != 0:
            raise Unavailable(f"the GlusterFS client could not mount: {out.strip()}")
        self.client_pid[which] = read_pid(pidfile)
        self.mount_point[which] = point
        wait_for(lambda: mounted(point), 10, "the GlusterFS mount")
        self.folder[which] = point

    def close(self):
        for which in list(self.mount_point):
            unmount(self.mount_point[which])
            stop(self.client_pid.get(which))
        self.mount_point.clear()
        if getattr(self, "volume", None) and self.daemon.poll() is None:
            # Stopping the volume ends its brick process.
            try:
                self.cli("volume", "stop", self.volume, "force")
                self.cli("volume", "delete", self.volume)
            except (Unavailable, subprocess.TimeoutExpired):
                pass
        for pid in reversed(self.servers):
            stop(pid)


class Smb(FileSystem):
    name = "SMB"
    port = 4455

    def __init__(self, root):
        need("smbd", "smbpasswd", "smbnetfs")
        super().__init__(root)
        if port_open("127.0.0.1", self.port):
            raise Unavailable(f"127.0.0.1:{self.port} is taken")
        folders = {k: os.path.join(self.root, k) for k in
                   ("share", "private", "lock", "state", "cache", "pid", "ncalrpc", "logs")}
        for folder in folders.values():
            os.makedirs(folder)
        self.conf = os.path.join(self.root, "smb.conf")
        with open(self.conf, "w") as out:
            out.write(f"""[global]
  smb ports = {self.port}
  interfaces = lo
  bind interfaces only = yes
  private dir = {folders['private']}
  lock directory = {folders['lock']}
  state directory = {folders['state']}
  cache directory = {folders['cache']}
  pid directory = {folders['pid']}
  ncalrpc dir = {folders['ncalrpc']}
  log file = {folders['logs']}/smbd.log
  passdb backend = tdbsam:{folders['private']}/passdb.tdb
  disable netbios = yes
  server role = standalone server
  map to guest = never
  load printers = no
  printing = bsd
  printcap name = /dev/null
  disable spoolss = yes
[share]
  path = {folders['share']}
  read only = no
  valid users = root
""")
        self.share = folders["share"]
        self.logs = folders["logs"]
        # The test user (root, which runs the tests) with a password only this server's own
        # user database holds.
        passwd = subprocess.run(["smbpasswd", "-c", self.conf, "-s", "-a", "root"],
                                input="vlm-test\nvlm-test\n", text=True,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if passwd.returncode != 0:
            raise Unavailable(f"smbpasswd: {passwd.stdout.strip()}")
        # In a session of its own: smbd ends its process group as it stops.
        daemon = subprocess.Popen(["smbd", "--foreground", "--no-process-group", "-s", self.conf],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, start_new_session=True)
        self.servers.append(daemon.pid)
        try:
            wait_for(lambda: port_open("127.0.0.1", self.port), 30, "smbd")
            for which in "AB":
                self.mount(which)
        except Exception:
            self.close()
            raise

    def mount(self, which):
        home = os.path.join(self.root, "home" + which)
        conf = os.path.join(home, ".smb")
        os.makedirs(conf, exist_ok=True)
        with open(os.path.join(conf, "smb.conf"), "w") as out:
            out.write("[global]\n  client min protocol = SMB2\n  disable netbios = yes\n"
                      "  name resolve order = host\n")
        with open(os.path.join(conf, "smbnetfs.conf"), "w") as out:
            out.write('auth "root" "vlm-test"\nsmb_query_browsers "false"\n'
                      f'use_libsecret "false"\nlog_file "{self.logs}/smbnetfs{which}.log"\n')
        for name in os.listdir(conf):
            os.chmod(os.path.join(conf, name), 0o600)
        point = os.path.join(self.root, "mount" + which)
        os.makedirs(point, exist_ok=True)
        # In the foreground, so that its pid is the one started here.
        env = dict(os.environ, HOME=home)
        client = subprocess.Popen(["smbnetfs", point, "-f"], env=env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.client_pid[which] = client.pid
        self.mount_point[which] = point
        wait_for(lambda: mounted(point), 10, "the smbnetfs mount")
        # The share, the port in the host's name as smbnetfs hands it to the SMB client.
        folder = os.path.join(point, f"127.0.0.1:{self.port}", "share")
        wait_for(lambda: os.path.isdir(folder), 20, "the share through smbnetfs")
        self.folder[which] = folder


class SshFs(FileSystem):
    name = "sshfs"
    port = 2222

    def __init__(self, root):
        need("sshfs", "ssh-keygen")
        sshd = shutil.which("sshd") or "/usr/sbin/sshd"
        if not os.path.exists(sshd):
            raise Unavailable("sshd is not installed")
        super().__init__(root)
        if port_open("127.0.0.1", self.port):
            raise Unavailable(f"127.0.0.1:{self.port} is taken")
        self.export = os.path.join(self.root, "export")
        os.makedirs(self.export)
        host_key = os.path.join(self.root, "host_key")
        self.user_key = os.path.join(self.root, "user_key")
        for key in (host_key, self.user_key):
            code, out = run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key])
            if code != 0:
                raise Unavailable(f"ssh-keygen: {out.strip()}")
        authorized = os.path.join(self.root, "authorized_keys")
        shutil.copy(self.user_key + ".pub", authorized)
        os.chmod(authorized, 0o600)
        os.makedirs("/run/sshd", exist_ok=True)  # privilege separation wants it
        conf = os.path.join(self.root, "sshd_config")
        with open(conf, "w") as out:
            out.write(f"""Port {self.port}
ListenAddress 127.0.0.1
HostKey {host_key}
PidFile {os.path.join(self.root, 'sshd.pid')}
AuthorizedKeysFile {authorized}
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
Subsystem sftp internal-sftp
""")
        daemon = subprocess.Popen([sshd, "-D", "-e", "-f", conf], stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL,
                                  stderr=open(os.path.join(self.root, "sshd.log"), "w"))
        self.servers.append(daemon.pid)
        try:
            wait_for(lambda: port_open("127.0.0.1", self.port), 20, "sshd")
            for which in "AB":
                self.mount(which)
        except Exception:
            self.close()
            raise

    def mount(self, which):
        point = os.path.join(self.root, "mount" + which)
        os.makedirs(point, exist_ok=True)
        client = subprocess.Popen(
            ["sshfs", "-f", f"root@127.0.0.1:{self.export}", point, "-p", str(self.port),
             "-o", f"IdentityFile={self.user_key}", "-o", "StrictHostKeyChecking=no",
             "-o", "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes",
             "-o", "LogLevel=ERROR"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.client_pid[which] = client.pid
        self.mount_point[which] = point
        wait_for(lambda: mounted(point), 20, "the sshfs mount")
        self.folder[which] = point


KINDS = {"gluster": GlusterFs, "smb": Smb, "sshfs": SshFs}
