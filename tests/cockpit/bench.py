# SPDX-License-Identifier: MIT
"""The page's test bench, all on this machine: kavrel-sim, kavreld on sockets
in a temporary folder, cockpit-ws with a local bridge on a free loopback port
(one per test) finding the page in the source tree through XDG_DATA_DIRS, and
headless Chromium driven through WebDriver."""
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

COCKPIT_WS = "/usr/lib/cockpit/cockpit-ws"
SOURCE = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
PHONE = (360, 740)
DESKTOP = (1280, 900)


def wait_until(what, condition, seconds=10):
    """condition() until it is true, or fail naming what was awaited."""
    deadline = time.monotonic() + seconds
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Simulator:
    def __init__(self, build, folder):
        self.process = subprocess.Popen(
            [os.path.join(build, "Simulator", "kavrel-sim"), "--link", os.path.join(folder, "tty")],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.process.stdout.readline()  # the pseudo-terminal's path
        self.tty = os.path.join(folder, "tty")

    def ask(self, line):
        self.process.stdin.write(line + "\n")
        reply = self.process.stdout.readline().strip()
        if reply.startswith("error"):
            raise AssertionError("kavrel-sim: %s: %s" % (line, reply))
        return reply

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.process.stdin.close()
        self.process.stdout.close()


class Kavreld:
    """kavreld on this run's sockets."""

    def __init__(self, build, folder, tty, extra=()):
        self.command = [os.path.join(build, "Service", "kavreld", "kavreld"), "--device", tty,
                        "--socket", os.path.join(folder, "kavreld.sock"),
                        "--read-only-socket", os.path.join(folder, "kavreld-ro.sock"), *extra]
        self.socket = os.path.join(folder, "kavreld.sock")
        self.log = open(os.path.join(folder, "kavreld.log"), "a")
        self.process = None
        self.start()

    def start(self):
        self.process = subprocess.Popen(self.command, stderr=self.log)
        wait_until("kavreld's socket", lambda: os.path.exists(self.socket))

    def settings_logged(self):
        """The settings kavreld has forwarded: it logs each one."""
        with open(self.log.name) as log:
            return sum(" changes " in line for line in log)

    def stop(self):
        self.process.terminate()
        self.process.wait()
        wait_until("kavreld's socket to go", lambda: not os.path.exists(self.socket))


class Bench:
    """One test's machine: simulator, kavreld, cockpit-ws and a browser."""

    def __init__(self, build, environment, user_command=()):
        self.build = build
        self.folder = tempfile.mkdtemp(prefix="kavrel-cockpit-")
        os.chmod(self.folder, 0o755)
        self.screens = os.path.join(build, "tests", "cockpit", "screenshots")
        os.makedirs(self.screens, exist_ok=True)
        self.processes = []
        self.simulator = None
        self.service = None
        self.browser = None
        self.ws = None
        self.environment = environment
        self.user_command = list(user_command)

    def start_controller(self, service_folder=None, service_extra=()):
        self.simulator = Simulator(self.build, self.folder)
        self.service = Kavreld(self.build, service_folder or self.folder, self.simulator.tty, service_extra)

    def start_cockpit(self):
        data = os.path.join(self.folder, "data")
        os.makedirs(os.path.join(data, "cockpit"))
        os.symlink(os.path.join(SOURCE, "Web", "cockpit", "kavrel"), os.path.join(data, "cockpit", "kavrel"))
        self.port = free_port()
        environment = dict(os.environ, XDG_DATA_DIRS=data + ":/usr/share", XDG_CONFIG_DIRS="",
                           PATH=os.path.join(self.build, "Tools", "kavrelctl") + ":" + os.environ["PATH"],
                           KAVREL_TRACE="0", **self.environment)
        self.ws_log = open(os.path.join(self.folder, "cockpit-ws.log"), "w")
        self.ws = subprocess.Popen(
            self.user_command + [COCKPIT_WS, "-p", str(self.port), "-a", "127.0.0.1",
                                 "--local-session=cockpit-bridge"],
            env=environment, stdout=self.ws_log, stderr=subprocess.STDOUT, start_new_session=True)
        wait_until("cockpit-ws on port %d" % self.port, self.listening)

    def listening(self):
        with socket.socket() as probe:
            return probe.connect_ex(("127.0.0.1", self.port)) == 0

    def open_browser(self, size=DESKTOP):
        options = webdriver.ChromeOptions()
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                         "--window-size=%d,%d" % size, "--lang=en-US"):
            options.add_argument(argument)
        options.binary_location = "/usr/bin/chromium"
        options.add_experimental_option("prefs", {"download.default_directory": self.folder})
        self.browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.browser.get("http://127.0.0.1:%d/cockpit/@localhost/kavrel/index.html" % self.port)
        wait_until("the page to show its values",
                   lambda: self.browser.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "true", 20)
        return self.browser

    def resize(self, size):
        self.browser.set_window_size(*size)

    def screenshot(self, name, whole=True):
        """The window, or the whole page at the window's width."""
        path = os.path.join(self.screens, name + ".png")
        if not whole:
            self.browser.save_screenshot(path)
            return path
        height = self.browser.execute_script("return document.documentElement.scrollHeight")
        width = self.browser.execute_script("return window.innerWidth")
        self.browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                     {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
        self.browser.save_screenshot(path)
        self.browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        return path

    def close(self):
        if self.browser:
            self.browser.quit()
        if self.ws:
            os.killpg(self.ws.pid, signal.SIGTERM)
            self.ws.wait()
            self.ws_log.close()
        if self.service:
            if self.service.process.poll() is None:
                self.service.process.terminate()
                self.service.process.wait()
            self.service.log.close()
        if self.simulator:
            self.simulator.stop()
        shutil.rmtree(self.folder, ignore_errors=True)
