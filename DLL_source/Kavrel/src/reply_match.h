// SPDX-License-Identifier: MIT
// Whether a reply answers a request. The receiver routes a reply by its
// device, command and address; two requests carry more than that in their
// reply, so a late reply to an earlier request of the same kind can be told
// apart from the answer to the current one:
//  - the G-sensor register read (device 0, read, address 35): the reply's first
//    data byte is the register the request asked for;
//  - the battery module exchange (device 128, command 6): the inner reply frame
//    carries the device, command and address of the inner request.
#pragma once

#include "frame_reader.h"

namespace kavrel {

// True when the reply has the request's device, command and address and, for
// the two requests above, echoes the request. False for a reply too short to
// hold its echo.
bool ReplyAnswersRequest(const Packet& request, const Packet& reply);

}  // namespace kavrel
