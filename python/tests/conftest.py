# SPDX-License-Identifier: MIT
"""The real thing for every test: kavrel-sim on a pseudo-terminal, and
kavreld in front of it where a test goes through the service. The build's
programs are under KAVREL_TEST_BIN_DIR; the library is found through
LD_LIBRARY_PATH, as ctest sets them."""
import os
import subprocess
import time
from collections.abc import Callable, Iterator
from pathlib import Path

import pytest

import kavrel

BIN_DIR = Path(os.environ["KAVREL_TEST_BIN_DIR"])
SOURCE_DIR = Path(os.environ["KAVREL_SOURCE_DIR"])
START_TIMEOUT_S = 20


class Simulator:
    """kavrel-sim with its link at `port`, driven by its control lines."""

    def __init__(self, port: Path) -> None:
        self.port = port
        self.process = subprocess.Popen([str(BIN_DIR / "Simulator" / "kavrel-sim"), "--link", str(port)],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        assert self.process.stdout is not None and self.process.stdout.readline(), "kavrel-sim did not start"

    def __call__(self, line: str) -> str:
        """One control line; its one-line reply."""
        assert self.process.stdin is not None and self.process.stdout is not None
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        reply = self.process.stdout.readline().strip()
        assert not reply.startswith("error"), f"kavrel-sim refused {line!r}: {reply}"
        return reply

    def stop(self) -> None:
        self.process.terminate()
        self.process.communicate()


def wait_for(condition: Callable[[], bool], what: str) -> None:
    deadline = time.monotonic() + START_TIMEOUT_S
    while not condition():
        assert time.monotonic() < deadline, what
        time.sleep(0.05)


class Service:
    """kavreld on the simulator's line, its sockets in a folder of the test."""

    def __init__(self, folder: Path, device: Path) -> None:
        self.control = folder / "kavreld.sock"
        self.read_only = folder / "kavreld-ro.sock"
        self.log = folder / "kavreld.log"
        config = folder / "kavreld.conf"
        config.write_text("")
        with self.log.open("w") as log:
            self.process = subprocess.Popen(
                [str(BIN_DIR / "Service" / "kavreld" / "kavreld"), "--device", str(device), "--socket",
                 str(self.control), "--read-only-socket", str(self.read_only), "--config", str(config)],
                stderr=log, env=dict(os.environ, KAVREL_TRACE="0"))
        wait_for(lambda: " open" in self.log.read_text() and self.read_only.exists(),
                 f"kavreld did not start: {self.log.read_text()}")

    def stop(self) -> None:
        self.process.terminate()
        assert self.process.wait() == 0, self.log.read_text()


@pytest.fixture
def sim(tmp_path: Path) -> Iterator[Simulator]:
    simulator = Simulator(tmp_path / "tty")
    yield simulator
    simulator.stop()


@pytest.fixture
def service(sim: Simulator, tmp_path_factory: pytest.TempPathFactory) -> Iterator[Service]:
    # A socket's path must stay short.
    running = Service(tmp_path_factory.mktemp("kd"), sim.port)
    yield running
    running.stop()


@pytest.fixture
def link(sim: Simulator, monkeypatch: pytest.MonkeyPatch) -> Iterator[Simulator]:
    """An open link straight to the simulator."""
    monkeypatch.setenv("KAVREL_SERIAL_PORT", str(sim.port))
    with kavrel.Link():
        yield sim


@pytest.fixture(params=["simulator", "kavreld"])
def any_link(request: pytest.FixtureRequest, sim: Simulator, monkeypatch: pytest.MonkeyPatch) -> Iterator[Simulator]:
    """An open link to the simulator, straight or through kavreld's control socket."""
    port = request.getfixturevalue("service").control if request.param == "kavreld" else sim.port
    monkeypatch.setenv("KAVREL_SERIAL_PORT", str(port))
    with kavrel.Link():
        yield sim
