#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The Cockpit page in a real browser against the real cockpit-ws, bridge,
kavrelctl, kavreld and the simulator. The simulator is the oracle: values are
set there and read there, in its own bytes.

Usage: page_test.py BUILD_DIR CASE   (CASE: a TestCase class below)
Screenshots of each state go to BUILD_DIR/tests/cockpit/screenshots."""
import json
import os
import subprocess
import sys
import time
import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from bench import DESKTOP, PHONE, Bench, wait_until

BUILD = None


def kavrelctl(*args, port=None):
    environment = dict(os.environ, KAVREL_TRACE="0")
    if port:
        environment["KAVREL_SERIAL_PORT"] = port
    return subprocess.run([os.path.join(BUILD, "Tools", "kavrelctl", "kavrelctl"), *args], env=environment,
                          capture_output=True, text=True)


class PageCase(unittest.TestCase):
    def setUp(self):
        self.bench = Bench(BUILD, {})
        self.addCleanup(self.bench.close)

    def start(self, size=DESKTOP):
        self.bench.start_controller()
        self.bench.environment["KAVREL_SERIAL_PORT"] = self.bench.service.socket
        self.bench.start_cockpit()
        self.browser = self.bench.open_browser(size)

    def sim(self, line):
        return self.bench.simulator.ask(line)

    def find(self, selector):
        return self.browser.find_element(By.CSS_SELECTOR, selector)

    def shown(self, group, key):
        return self.find('section[data-group="%s"] .row[data-key="%s"] dd' % (group, key)).text

    def wait_shown(self, group, key, text, seconds=10):
        wait_until("%s %s to show %r (shows %r)" % (group, key, text, self.shown(group, key)),
                   lambda: self.shown(group, key) == text, seconds)

    def state(self):
        return self.find("body").get_attribute("data-state")

    def wait_state(self, state, seconds=10):
        wait_until("the page's state %s (is %s)" % (state, self.state()), lambda: self.state() == state, seconds)

    def focused(self):
        return self.browser.switch_to.active_element

    def keys(self, *keys):
        self.focused().send_keys(*keys)

    def change_button(self, item, index=None):
        selector = '.entry[data-item="%s"]' % item
        if index is not None:
            selector += '[data-index="%d"]' % index
        return self.find(selector + " button.change")

    def open_form_by_keyboard(self, item, index=None):
        button = self.change_button(item, index)
        self.browser.execute_script("arguments[0].focus()", button)
        self.keys(Keys.ENTER)
        return self.find('.entry[data-item="%s"] form' % item)

    def refresh_by_keyboard(self):
        self.find("#refresh").send_keys(Keys.ENTER)

    def no_horizontal_scroll(self):
        return self.browser.execute_script(
            "return document.documentElement.scrollWidth <= document.documentElement.clientWidth")


class Page(PageCase):
    def test_values_settings_events_and_the_service(self):
        # Values the simulator starts with would not tell a page that shows
        # its defaults from one that reads: give it others first.
        self.bench.start_controller()
        self.bench.environment["KAVREL_SERIAL_PORT"] = self.bench.service.socket
        for line in ("set supply-voltage 118", "set watchdog-timeout 77", "set bat-capacity 64",
                     "set wifi 1", "set sim2 0", "set poe-temperature 41"):
            self.sim(line)
        self.bench.start_cockpit()
        self.browser = self.bench.open_browser(DESKTOP)
        expected = {("identity", "voltage"): "11.8 V", ("watchdog", "timeout"): "77 Sec",
                    ("battery", "capacity"): "64 %", ("radios", "wifi"): "Enable",
                    ("radios", "power"): "Disable", ("sim", "wwan3"): "SIM Card 2",
                    ("poe", "temperature"): "41 \u00b0C"}
        for (group, key), text in expected.items():
            self.assertEqual(self.shown(group, key), text, "%s %s" % (group, key))
        self.assertEqual(self.state(), "ok")
        self.assertEqual(self.browser.execute_script("return document.title"), "Vehicle controller")
        self.bench.screenshot("desktop")

        with self.subTest("a setting made with the keyboard reaches the simulator"):
            form = self.open_form_by_keyboard("wol")
            self.assertEqual(self.focused().tag_name, "select")
            self.keys("Enable")
            self.keys(Keys.TAB)
            self.assertEqual(self.focused().text, "Apply")
            self.keys(Keys.ENTER)
            wait_until("wake-on-lan 1 in the simulator", lambda: self.sim("get wake-on-lan") == "1")
            self.wait_shown("wol", "wol", "Enable")
            self.assertEqual(self.focused().get_attribute("class"), "change", "focus back on the Change button")

        with self.subTest("a value out of range is refused in kavrelctl's words before anything is sent"):
            settings = self.bench.service.settings_logged()
            form = self.open_form_by_keyboard("watchdog-timeout")
            self.keys(Keys.CONTROL, "a")
            self.keys("999", Keys.ENTER)
            error = form.find_element(By.CSS_SELECTOR, ".form-error")
            wait_until("the form's error", lambda: error.text)
            refused = json.loads(kavrelctl("set", "watchdog-timeout", "timeout=999", "--json",
                                           port=self.bench.service.socket).stdout)
            self.assertEqual(error.text + " (see kavrelctl --help)", refused["error"]["message"])
            self.assertEqual(self.focused().get_attribute("name"), "timeout")
            self.assertEqual(self.bench.service.settings_logged(), settings)
            self.bench.screenshot("refused-value")

        with self.subTest("a setting that can reset the machine asks first; Escape keeps the value"):
            self.keys(Keys.CONTROL, "a")
            self.keys("90", Keys.ENTER)
            dialog = self.find("dialog#confirm")
            wait_until("the confirmation", dialog.is_displayed)
            self.assertEqual(self.focused().text, "Cancel")
            self.bench.screenshot("confirm")
            self.keys(Keys.ESCAPE)
            wait_until("the confirmation to close", lambda: not dialog.is_displayed())
            self.assertEqual(self.sim("get watchdog-timeout"), "77")
            self.find('.entry[data-item="watchdog-timeout"] form button[type="submit"]').send_keys(Keys.ENTER)
            wait_until("the confirmation", dialog.is_displayed)
            self.keys(Keys.SHIFT, Keys.TAB)
            self.assertEqual(self.focused().text, "Apply")
            self.keys(Keys.ENTER)
            wait_until("watchdog-timeout 90 in the simulator", lambda: self.sim("get watchdog-timeout") == "90")
            self.wait_shown("watchdog", "timeout", "90 Sec")

        with self.subTest("an alarm is in the event list within a second"):
            self.sim("notify alarm 3")
            sent = time.monotonic()
            alarm = wait_until("the alarm in the event list",
                               lambda: self.browser.find_elements(By.CSS_SELECTOR, '#event-list li[data-event="alarm"]'),
                               seconds=1)[0]
            self.assertLess(time.monotonic() - sent, 1.0)
            self.assertEqual(alarm.find_element(By.CSS_SELECTOR, ".event-texts").text, "Over voltage, Lower voltage")
            self.assertTrue(alarm.find_element(By.TAG_NAME, "time").get_attribute("datetime"))

        with self.subTest("at a phone's width everything fits"):
            self.bench.resize(PHONE)
            self.assertTrue(self.no_horizontal_scroll())
            self.bench.screenshot("phone")
            form = self.open_form_by_keyboard("sim", 2)
            self.assertTrue(self.no_horizontal_scroll())
            self.bench.screenshot("phone-form", whole=False)
            self.keys(Keys.ESCAPE)
            self.bench.resize(DESKTOP)

        with self.subTest("kavreld stopped, then started again, without a reload"):
            self.browser.execute_script("window.notReloaded = true")
            self.bench.service.stop()
            self.wait_state("service-down")
            self.assertIn("kavreld is not running", self.find("#state").text)
            self.bench.screenshot("service-down")
            self.bench.service.start()
            self.sim("set supply-voltage 121")
            self.wait_shown("identity", "voltage", "12.1 V")
            self.assertIn(self.state(), ("ok", "back"))
            self.assertTrue(self.browser.execute_script("return window.notReloaded === true"))

        with self.subTest("the battery module absent"):
            self.sim("battery detach")
            self.refresh_by_keyboard()
            note = self.find("#note-battery")
            wait_until("the battery group's note", note.is_displayed, 15)
            self.assertIn("No battery module", note.text)
            self.assertEqual(self.state(), "ok")
            self.bench.screenshot("battery-absent")

        with self.subTest("the controller silent, then back"):
            self.sim("fault silent always")
            self.refresh_by_keyboard()
            self.wait_state("controller-lost", 15)
            self.bench.screenshot("controller-lost")
            self.sim("fault clear")
            self.refresh_by_keyboard()
            # A refresh begun while the controller was silent is joined, not
            # restarted, and may still be waiting out its reads' time-outs;
            # the page's next refresh, five seconds on, finds it back.
            self.wait_state("back", 45)
            self.bench.screenshot("controller-back")


class Profile(PageCase):
    def test_a_profile_downloads_and_an_uploaded_one_shows_its_difference_then_applies(self):
        self.start()
        socket_ = self.bench.service.socket
        exported = kavrelctl("export", port=socket_)
        self.assertEqual(exported.returncode, 0, exported.stderr)
        kept = os.path.join(self.bench.folder, "kept.json")
        with open(kept, "w") as file:
            file.write(exported.stdout)
        self.sim("set wake-on-lan 1")
        self.sim("set watchdog-timeout 50")

        with self.subTest("download: the machine's profile as it is now"):
            self.find("#download-profile").send_keys(Keys.ENTER)
            downloaded = os.path.join(self.bench.folder, "kavrel-profile.json")
            wait_until("the downloaded profile", lambda: os.path.exists(downloaded))
            with open(downloaded) as file:
                self.assertEqual(json.load(file), json.loads(kavrelctl("export", port=socket_).stdout))

        with self.subTest("upload: the difference first, in the machine's words"):
            self.find("#upload-profile").send_keys(kept)
            rows = wait_until("the difference", lambda: self.browser.find_elements(By.CSS_SELECTOR, "#diff-rows tr"))
            items = {row.get_attribute("data-item"): [cell.text for cell in row.find_elements(By.TAG_NAME, "td")]
                     for row in rows}
            self.assertIn("Enable", items["wol"][0])
            self.assertIn("Disable", items["wol"][1])
            self.assertIn("50", items["watchdog-timeout"][0])
            self.assertIn("60", items["watchdog-timeout"][1])
            self.assertIn("can cut power or reset",
                          self.find('#diff-rows tr[data-item="watchdog-timeout"] th').text)
            self.assertEqual(self.sim("get wake-on-lan"), "1", "nothing set before Apply")
            self.bench.screenshot("profile-difference")

        with self.subTest("apply, after confirming the change that can reset the machine"):
            self.find("#apply-profile").send_keys(Keys.ENTER)
            dialog = self.find("dialog#confirm")
            wait_until("the confirmation", dialog.is_displayed)
            self.assertIn("watchdog-timeout", dialog.text)
            self.keys(Keys.SHIFT, Keys.TAB)
            self.keys(Keys.ENTER)
            wait_until("the profile's values in the simulator",
                       lambda: (self.sim("get wake-on-lan"), self.sim("get watchdog-timeout")) == ("0", "60"))
            self.wait_shown("watchdog", "timeout", "60 Sec")
            self.bench.screenshot("profile-applied")


class ReadOnly(PageCase):
    """A user outside the control socket's group, on kavreld's own sockets
    in a /run of this test's mount namespace (see main)."""

    def test_values_are_read_only_and_the_page_says_how_to_get_access(self):
        os.makedirs("/run/kavrel", mode=0o755)
        config = os.path.join(self.bench.folder, "kavreld.conf")
        with open(config, "w") as file:
            file.write("group = dialout\n")  # a group nobody is not in
        self.bench.start_controller(service_folder="/run/kavrel", service_extra=("--config", config))
        self.bench.environment["HOME"] = self.bench.folder
        self.bench.user_command = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
        self.sim("set supply-voltage 127")
        self.bench.start_cockpit()
        self.browser = self.bench.open_browser(DESKTOP)
        self.assertEqual(self.shown("identity", "voltage"), "12.7 V")
        banner = self.find("#access")
        self.assertTrue(banner.is_displayed())
        self.assertIn("Values are read-only", banner.text)
        refused = subprocess.run(self.bench.user_command + [
            os.path.join(BUILD, "Tools", "kavrelctl", "kavrelctl"), "set", "wifi", "0", "1", "--json"],
            capture_output=True, text=True, env=dict(os.environ, KAVREL_TRACE="0"))
        advice = json.loads(refused.stdout)["error"]["message"]
        self.assertIn("add the user to the dialout group (sudo adduser $USER dialout), then log in again", advice)
        self.assertIn(advice.split(": ", 1)[1].rsplit(" (", 1)[0], banner.text)
        buttons = self.browser.find_elements(By.CSS_SELECTOR, "button.change")
        self.assertTrue(buttons)
        self.assertTrue(all(not button.is_enabled() for button in buttons))
        self.bench.screenshot("read-only")
        self.bench.resize(PHONE)
        self.assertTrue(self.no_horizontal_scroll())
        self.bench.screenshot("read-only-phone", whole=False)


def in_private_run():
    """This process again in a mount namespace of its own with an empty /run,
    so that its kavreld owns the sockets every program looks for first and no
    other program on the machine sees them."""
    if os.environ.get("KAVREL_PRIVATE_RUN") != "1":
        if subprocess.run(["unshare", "-m", "--propagation", "private", "true"], capture_output=True).returncode:
            print("SKIP: only root can make the mount namespace that holds this test's /run")
            sys.exit(77)
        os.environ["KAVREL_PRIVATE_RUN"] = "1"
        os.execvp("unshare", ["unshare", "-m", "--propagation", "private", sys.executable, *sys.argv])
    subprocess.run(["mount", "-t", "tmpfs", "kavrel-test", "/run"], check=True)


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv[1])
    if sys.argv[2] == "ReadOnly":
        in_private_run()
    unittest.main(argv=[sys.argv[0], sys.argv[2]], verbosity=2)
