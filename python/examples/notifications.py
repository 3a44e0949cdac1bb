#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints the controller's notifications as they come, and the supply voltage
with each system alarm, until interrupted."""
import kavrel


def main() -> None:
    with kavrel.Link(), kavrel.Notifications() as notifications:
        for event in notifications:
            print(event.kind, event.value)
            if event.kind == "alarm":
                print("  supply", kavrel.c.GetSupplyVoltage(), "mV")


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
