// SPDX-License-Identifier: MIT
#include "control_names.h"

namespace kavrel::ui {

namespace {

// "WWAN 1 :" gives "WWAN 1".
std::string LabelName(const std::string& label) {
  std::string name = label;
  const std::string colon = " :";
  // The size test comes first because a shorter name would make the start position wrap round.
  // Only a final space and colon are cut; "WWAN:" stays whole.
  if (name.size() >= colon.size() && name.compare(name.size() - colon.size(), colon.size(), colon) == 0)
    name.erase(name.size() - colon.size());
  return name;
}

std::string Join(const std::string& first, const std::string& second) {
  if (first.empty()) return second;
  if (second.empty()) return first;
  return first + " " + second;
}

using Counts = std::map<std::string, int>;

// How often each label and each button caption stands on the page.
void Count(const Layout& layout, Counts& labels, Counts& captions) {
  // Labels are counted in their trimmed form, the same form NameGroup looks up later.
  for (const Group& group : layout) {
    for (const auto& row : group.rows) {
      for (const Cell& cell : row) {
        if (cell.kind == Cell::Kind::Label) ++labels[LabelName(cell.text)];
        if (cell.kind == Cell::Kind::Button) ++captions[cell.text];
      }
    }
  }
}

class Namer {
 public:
  // The whole page is counted before any control is named, since a name depends on repeats in
  // other groups.
  explicit Namer(const Layout& layout) { Count(layout, labels_, captions_); }

  void NameGroup(const Group& group, std::map<int, std::string>& names) const {
    for (const auto& row : group.rows) {
      // Starts empty in each row, so a label never carries over to the next one. Within a row it
      // serves every control up to the next label.
      std::string label;
      for (const Cell& cell : row) {
        if (cell.kind == Cell::Kind::Label) label = LabelName(cell.text);
        if (cell.id == 0 || cell.kind == Cell::Kind::Label) continue;
        const std::string name = *cell.name ? cell.name : Name(group, label, cell);
        // A control without a usable name gets no entry at all.
        if (!name.empty()) names[cell.id] = name;
      }
    }
  }

 private:
  std::string RowLabel(const Group& group, const std::string& label) const {
    // The empty test must precede at(), which throws for a label that was not counted. A repeated
    // label in a group without a title stays as it is.
    if (label.empty() || labels_.at(label) < 2 || !*group.title) return label;
    return label + " (" + group.title + ")";
  }

  std::string Name(const Group& group, const std::string& label, const Cell& cell) const {
    switch (cell.kind) {
      case Cell::Kind::Field:
      case Cell::Kind::Input: return RowLabel(group, label);
      // Without a label the name stays empty instead of becoming a bare " to set".
      case Cell::Kind::Selector: return label.empty() ? label : RowLabel(group, label) + " to set";
      case Cell::Kind::Button: return ButtonName(group, label, cell);
      default: return group.title;
    }
  }

  std::string ButtonName(const Group& group, const std::string& label, const Cell& cell) const {
    if (captions_.at(cell.text) < 2) return cell.text;
    // A button serves the whole group when the group has one row or the button spans them all,
    // such as 3 rows of 3. Otherwise the row's label is needed to tell it from its neighbours.
    const bool wholeGroup = group.rows.size() == 1 || cell.rows == static_cast<int>(group.rows.size());
    if (wholeGroup) return Join(cell.text, group.title);
    return Join(Join(cell.text, group.title), label);
  }

  Counts labels_;
  Counts captions_;
};

}  // namespace

std::map<int, std::string> AccessibleNames(const Layout& layout) {
  const Namer namer(layout);
  std::map<int, std::string> names;
  for (const Group& group : layout) namer.NameGroup(group, names);
  return names;
}

}  // namespace kavrel::ui
