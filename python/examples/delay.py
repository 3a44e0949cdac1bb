#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Sets the delayed power-off to 5 minutes, at both levels of the package:
the export itself (each argument by its name, in any order) and the
catalogue's item."""
import kavrel


def main() -> None:
    with kavrel.Link():
        current = kavrel.c.GetDelayTimeOption()
        kavrel.c.SetDelayTimeOption(delay_off=1, power_off_timer=2,
                                    power_on_timer=current.power_on_timer, delay_on=current.delay_on)
        kavrel.set("delay", power_off_timer="5 Mins", delay_off="Enable")
        print(kavrel.get("delay")["power-off-timer"]["text"])


if __name__ == "__main__":
    main()
