// SPDX-License-Identifier: MIT
// The bash completion script, from the parser's options and the command,
// item, group and register tables: commands, items, indexes, fields and the
// values of each field.
#include <set>

#include "cli.h"
#include "commands.h"
#include "items.h"
#include "vocabulary.h"

namespace kavrelctl {

namespace {

// Words are separated by single spaces, the form in which bash's compgen -W and for loops split
// them again. An empty list gives an empty string.
std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// One element of a bash associative array: key "a" with words "x y" becomes [a]="x y" on a line of
// its own.
std::string Entry(const std::string& key, const std::string& words) { return "  [" + key + "]=\"" + words + "\"\n"; }

std::vector<std::string> IndexWords(const Item& item) {
  std::vector<std::string> words;
  // Both bounds are included: 1 to 3 gives "1 2 3". An item without an index fails the test at
  // once and gives no words.
  for (int i = item.index.lo; item.index.Used() && i <= item.index.hi; ++i) words.push_back(std::to_string(i));
  return words;
}

// For each item: its index numbers, then the words that may follow them when
// reading (field names) and when setting (values of a one-field item, or
// FIELD= for each field).
std::string ItemTables() {
  // The -g makes the arrays global even when the script is sourced inside a function, as
  // bash-completion does when it loads scripts on demand.
  std::string indexes = "declare -gA _kavrelctl_index=(\n";
  std::string reads = "declare -gA _kavrelctl_read=(\n";
  std::string writes = "declare -gA _kavrelctl_write=(\n";
  std::string values = "declare -gA _kavrelctl_values=(\n";
  for (const Item& item : Items()) {
    if (item.index.Used()) indexes += Entry(item.key, Joined(IndexWords(item)));
    std::vector<std::string> fields;
    for (const Field& field : item.fields) {
      fields.push_back(field.key);
      // Keyed as ITEM.FIELD, which the script looks up after lowering the field typed before "=".
      // A key with capitals would not be found.
      values += Entry(std::string(item.key) + "." + field.key, Joined(TypedChoices(*field.format)));
    }
    // With a single field there is nothing to choose when reading, so such an item gets no entry
    // and the script offers no word.
    if (item.get != nullptr && fields.size() > 1) reads += Entry(item.key, Joined(fields));
    if (item.set == nullptr) continue;
    if (fields.size() == 1) {
      // The value of a one-field item is typed alone, so its choices are offered directly instead
      // of FIELD=.
      writes += Entry(item.key, Joined(TypedChoices(*item.fields[0].format)));
    } else {
      // Changes the names in place, which is possible only because the read table has already
      // taken them. The script recognises the trailing "=" and adds no space, so that the value
      // can follow.
      for (std::string& field : fields) field += "=";
      writes += Entry(item.key, Joined(fields));
    }
  }
  return indexes + ")\n" + reads + ")\n" + writes + ")\n" + values + ")\n";
}

std::string OptionWords(const CLI::App& app, const CLI::Option* left = nullptr) {
  std::vector<std::string> words;
  for (const CLI::Option* option : app.get_options()) {
    // Hidden options have an empty group and are not offered. The option passed as left is skipped
    // too.
    if (option->get_group().empty() || option == left) continue;
    for (const std::string& name : option->get_snames()) words.push_back("-" + name);
    for (const std::string& name : option->get_lnames()) words.push_back("--" + name);
  }
  return Joined(words);
}

// The options of each command that has its own, such as apply's --check
// (each command's --help is the program's).
std::string CommandOptionTable(const CLI::App& app) {
  std::string table = "declare -gA _kavrelctl_command_options=(\n";
  for (const CLI::App* command : app.get_subcommands({})) {
    // Leaving out --help makes the list empty for a command without options of its own, and such a
    // command gets no entry.
    const std::string words = OptionWords(*command, command->get_help_ptr());
    if (!words.empty()) table += Entry(command->get_name(), words);
  }
  return table + ")\n";
}

// Each flag adds the items that can be set or read: Names(false, true) lists the readable ones.
// With both flags an item that can do both is still listed once.
std::string Names(bool settable, bool readable) {
  std::vector<std::string> names;
  for (const Item& item : Items()) {
    if ((settable && item.set != nullptr) || (readable && item.get != nullptr)) names.push_back(item.key);
  }
  return Joined(names);
}

std::string GroupNames() {
  std::vector<std::string> names;
  for (const Group& group : Groups()) names.push_back(group.id);
  return Joined(names);
}

// The part that does not depend on the tables: find the command and the item
// among the words typed so far, then offer what may come next.
const char* const kFunction = R"(
# The word after an item and its index: a field or FIELD=VALUE, or a value.
_kavrelctl_after_item() {
  local item=$1 verb=$2 cur=$3
  if [[ $cur == *=* ]]; then
    local field=${cur%%=*} prefix=""
    [[ $COMP_WORDBREAKS == *=* ]] || prefix="$field="
    local value typed=${cur#*=}
    typed=${typed,,}
    for value in ${_kavrelctl_values[$item.${field,,}]-}; do
      [[ ${value,,} == "$typed"* ]] && COMPREPLY+=("$prefix$value")
    done
    return
  fi
  local words=${_kavrelctl_read[$item]-}
  [[ $verb == set ]] && words=${_kavrelctl_write[$item]-}
  COMPREPLY=($(compgen -W "$words" -- "$cur"))
  [[ ${COMPREPLY[0]-} == *= ]] && compopt -o nospace 2>/dev/null
}

_kavrelctl() {
  local cur prev words cword
  _init_completion -n = || return
  case $prev in
    -p|--port|-o|--output) _filedir; return ;;
    --set) return ;;
  esac
  local i command="" rest=()
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      -p|--port|-o|--output|--set) ((i++)) ;;
      -*) ;;
      *) if [[ -z $command ]]; then command=${words[i],,}; else rest+=("${words[i],,}"); fi ;;
    esac
  done
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$_kavrelctl_options ${_kavrelctl_command_options[$command]-}" -- "$cur"))
    return
  fi
  if [[ -z $command ]]; then
    COMPREPLY=($(compgen -W "$_kavrelctl_commands" -- "${cur,,}"))
    return
  fi
  local verb=$command item
  case $command in
    status) COMPREPLY=($(compgen -W "$_kavrelctl_groups" -- "${cur,,}")); return ;;
    diff|apply) ((${#rest[@]} == 0)) && _filedir json; return ;;
    help) ((${#rest[@]} == 0)) && COMPREPLY=($(compgen -W "$_kavrelctl_commands" -- "${cur,,}")); return ;;
    gsensor)
      if ((${#rest[@]} == 0)); then
        COMPREPLY=($(compgen -W "read write dump" -- "${cur,,}"))
      elif ((${#rest[@]} == 1)) && [[ ${rest[0]} != dump ]]; then
        COMPREPLY=($(compgen -W "$_kavrelctl_registers" -- "${cur^^}"))
      fi
      return ;;
    get|set)
      if ((${#rest[@]} == 0)); then
        local names=$_kavrelctl_readable
        [[ $command == set ]] && names=$_kavrelctl_settable
        COMPREPLY=($(compgen -W "$names" -- "${cur,,}"))
        return
      fi
      item=${rest[0]} ;;
    battery|poe)
      if ((${#rest[@]} == 0)); then
        COMPREPLY=($(compgen -W "${_kavrelctl_family[$command]-}" -- "${cur,,}"))
        return
      fi
      item=$command.${rest[0]}
      verb=get
      [[ -n ${_kavrelctl_write[$item]-} ]] && verb=set ;;
    *) return ;;
  esac
  local after=$((${#rest[@]} - 1))
  if [[ -n ${_kavrelctl_index[$item]-} ]]; then
    if ((after == 0)); then
      COMPREPLY=($(compgen -W "${_kavrelctl_index[$item]-}" -- "$cur"))
      return
    fi
    ((after--))
  fi
  _kavrelctl_after_item "$item" "$verb" "$cur"
}
complete -F _kavrelctl kavrelctl
)";

// The words offered right after "battery" or "poe". The script puts the family and a dot before
// the chosen word to find the item, so "battery" and a word w look up battery.w in the tables.
std::string FamilyWords(const std::string& family) { return Joined(FamilyNames(family)); }

}  // namespace

// Writes the tables as shell variables, then the fixed functions that read them. The variable
// names here and in kFunction must match: the script expands several with a "-" default, so a
// wrong name would yield no candidates instead of an error.
std::string BashCompletion(const CLI::App& app) {
  std::string script = "# bash completion for kavrelctl, written by kavrelctl --bash-completion from its tables\n";
  script += "_kavrelctl_options=\"" + OptionWords(app) + "\"\n";
  script += "_kavrelctl_commands=\"" + Joined(CommandNames()) + "\"\n";
  script += CommandOptionTable(app);
  script += "_kavrelctl_groups=\"" + GroupNames() + "\"\n";
  script += "_kavrelctl_readable=\"" + Names(false, true) + "\"\n";
  script += "_kavrelctl_settable=\"" + Names(true, false) + "\"\n";
  script += "_kavrelctl_registers=\"" + Joined(GsensorRegisterNames()) + "\"\n";
  // The keys have to be the command names, because the script looks up the family by the command
  // typed.
  script += "declare -gA _kavrelctl_family=(\n" + Entry("battery", FamilyWords("battery")) +
            Entry("poe", FamilyWords("poe")) + ")\n";
  // The functions read the tables only when a completion is asked for, by which time the whole
  // script has been sourced.
  return script + ItemTables() + kFunction;
}

}  // namespace kavrelctl
