# SPDX-License-Identifier: MIT
"""The package installed as an integrator installs it: pip in a virtual
environment with Debian's setuptools, no package index, no build isolation."""
import shutil
import subprocess
import sys
from pathlib import Path

from conftest import SOURCE_DIR

USE = "import kavrel; print(kavrel.__file__); print(len(kavrel.CATALOGUE.items)); print(kavrel.c.Get_DLL_Version())"


def test_pip_installs_a_working_package(tmp_path: Path) -> None:
    source = tmp_path / "python"
    shutil.copytree(SOURCE_DIR / "python", source, ignore=shutil.ignore_patterns("tests", "__pycache__"))
    environment = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(environment)], check=True)
    python = environment / "bin" / "python"
    subprocess.run([str(python), "-m", "pip", "install", "--quiet", "--no-index", "--no-build-isolation", str(source)],
                   check=True)
    run = subprocess.run([str(python), "-I", "-c", USE], cwd=tmp_path, capture_output=True, text=True, check=True)
    location, items, version = run.stdout.splitlines()
    assert Path(location).is_relative_to(environment)
    assert int(items) > 50
    assert version == "DLLVersion(major_version=1, minor_version=0)"
