/*
 * Defines two constant tables pairing one mask bit with its display text; bits combine, so alarm
 * value 0x05 covers "Over voltage" and "Over temperature".
 */
#include "event_texts.h"

namespace kavrel::vocabulary {

const EventBit kSystemAlarmBits[kSystemAlarmBitCount] = {
    {0x01, "Over voltage"},      {0x02, "Lower voltage"}, {0x04, "Over temperature"},
    {0x08, "Lower temperature"}, {0x10, "Fan error"},
};

const EventBit kBatteryEventBits[kBatteryEventBitCount] = {
    {0x01, "Low Backup Battery"},
    {0x02, "Over Temperature"},
    {0x04, "Under Temperature"},
    {0x08, "Vin Lost"},
};

}  // namespace kavrel::vocabulary
