// SPDX-License-Identifier: MIT
// kavrelctl's view of the catalogue: items and actions found by the names
// users type, in any letter case.
#pragma once

#include <string>
#include <vector>

#include "catalogue.h"
#include "vocabulary.h"

namespace kavrelctl {

using kavrel::catalogue::Action;
using kavrel::catalogue::Actions;
using kavrel::catalogue::Controller;
using kavrel::catalogue::Field;
using kavrel::catalogue::Group;
using kavrel::catalogue::Groups;
using kavrel::catalogue::Index;
using kavrel::catalogue::Item;
using kavrel::catalogue::Items;
using kavrel::catalogue::kMaxFields;
using kavrel::catalogue::UnitOf;

const Item* FindItem(const std::string& name);
const Action* FindAction(const std::string& name);
const Field* FindField(const Item& item, const std::string& key);

// Names of the items that can be set (settable) or read, for suggestions.
std::vector<std::string> ItemNames(bool settable);
// Names of a family's items and actions without the family: "mdo", "save".
std::vector<std::string> FamilyNames(const std::string& family);

}  // namespace kavrelctl
