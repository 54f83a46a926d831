/*
 * Turns a run step into a flat dictionary and back. Two tables pair enumerators with the names
 * that travel and serve both directions, so writer and reader agree on them. The writer puts in
 * only the members that the step's kind uses, and the reader demands those same members, giving
 * none when one is absent, of the wrong type or out of range.
 */
#include "protocol/RunStep.h"

#include <array>
#include <string_view>
#include <utility>

namespace cleaner {
namespace {

namespace plist = platform::plist;

constexpr std::string_view kStepKey = "step";
constexpr std::string_view kComponentKey = "component";
constexpr std::string_view kAppPathKey = "appPath";
constexpr std::string_view kUserKey = "user";
constexpr std::string_view kIndexKey = "index";
constexpr std::string_view kCountKey = "count";

// The names travel, not the enumerators' numbers, so reordering the enum is harmless while
// renaming an entry breaks the exchange with a program that has the older name. A new kind needs a
// row here: without one it is sent with an empty name, which the reader refuses.
constexpr std::array<std::pair<RunStep::Kind, std::string_view>, 5> kKindNames = {{
    {RunStep::Kind::ChoosingOwner, "choosingOwner"},
    {RunStep::Kind::HandOver, "handOver"},
    {RunStep::Kind::SharedLeftovers, "sharedLeftovers"},
    {RunStep::Kind::PersonCleanUp, "personCleanUp"},
    {RunStep::Kind::SelfRemoval, "selfRemoval"},
}};

constexpr std::array<std::pair<RunStep::Component, std::string_view>, 6> kComponentNames = {{
    {RunStep::Component::BrowserPlugins, "browserPlugins"},
    {RunStep::Component::FirefoxExtension, "firefoxExtension"},
    {RunStep::Component::PrintComponents, "printComponents"},
    {RunStep::Component::WordAddIn, "wordAddIn"},
    {RunStep::Component::PowerPointAddIn, "powerPointAddIn"},
    {RunStep::Component::ExcelAddIn, "excelAddIn"},
}};

template <typename Enum, std::size_t N>
std::string_view nameOf(const std::array<std::pair<Enum, std::string_view>, N>& names, Enum value) {
  for (const auto& [entry, name] : names)
    if (entry == value) return name;
  return {};
}

template <typename Enum, std::size_t N>
std::optional<Enum> valueNamed(const std::array<std::pair<Enum, std::string_view>, N>& names,
                               const std::string* name) {
  // A missing key arrives here as null, so callers can pass on what stringMember gives without
  // testing it.
  if (!name) return std::nullopt;
  for (const auto& [entry, entryName] : names)
    if (entryName == *name) return entry;
  return std::nullopt;
}

const plist::Value* member(const plist::Dictionary& dictionary, std::string_view key) {
  const auto found = dictionary.find(std::string(key));
  return found == dictionary.end() ? nullptr : &found->second;
}

const std::string* stringMember(const plist::Dictionary& dictionary, std::string_view key) {
  const plist::Value* value = member(dictionary, key);
  return value ? value->asString() : nullptr;
}

std::optional<std::int64_t> integerMember(const plist::Dictionary& dictionary,
                                          std::string_view key) {
  const plist::Value* value = member(dictionary, key);
  // The type is tested first, so a value of another type counts as missing, whatever asInteger
  // would make of it.
  return value && value->type() == plist::Type::Integer ? value->asInteger() : std::nullopt;
}

}  // namespace

RunStep RunStep::handOver(Component component, std::string owner) {
  RunStep step;
  step.kind = Kind::HandOver;
  step.component = component;
  // The owner travels as appPath; no separate member exists for it.
  step.appPath = std::move(owner);
  return step;
}

RunStep RunStep::personCleanUp(std::string user, std::int64_t index, std::int64_t count) {
  RunStep step;
  step.kind = Kind::PersonCleanUp;
  step.user = std::move(user);
  step.index = index;
  step.count = count;
  return step;
}

plist::Dictionary UserInfoOf(const RunStep& step) {
  plist::Dictionary info{{std::string(kStepKey), std::string(nameOf(kKindNames, step.kind))}};
  // There is no default case, so a compiler that warns of unhandled enumerators points here when a
  // kind is added.
  switch (step.kind) {
    case RunStep::Kind::HandOver:
      info[std::string(kComponentKey)] = std::string(nameOf(kComponentNames, step.component));
      info[std::string(kAppPathKey)] = step.appPath;
      break;
    case RunStep::Kind::PersonCleanUp:
      info[std::string(kUserKey)] = step.user;
      info[std::string(kIndexKey)] = step.index;
      info[std::string(kCountKey)] = step.count;
      break;
    case RunStep::Kind::ChoosingOwner:
    case RunStep::Kind::SharedLeftovers:
    case RunStep::Kind::SelfRemoval:
      break;
  }
  return info;
}

std::optional<RunStep> RunStepFrom(const plist::Dictionary& userInfo) {
  const auto kind = valueNamed(kKindNames, stringMember(userInfo, kStepKey));
  if (!kind) return std::nullopt;
  RunStep step;
  step.kind = *kind;
  if (*kind == RunStep::Kind::HandOver) {
    const auto component = valueNamed(kComponentNames, stringMember(userInfo, kComponentKey));
    const std::string* owner = stringMember(userInfo, kAppPathKey);
    if (!component || !owner) return std::nullopt;
    return RunStep::handOver(*component, *owner);
  }
  if (*kind == RunStep::Kind::PersonCleanUp) {
    const std::string* user = stringMember(userInfo, kUserKey);
    const auto index = integerMember(userInfo, kIndexKey);
    const auto count = integerMember(userInfo, kCountKey);
    // The index counts from 1: 1 of 1 and 3 of 3 pass, 0 of 3 and 4 of 3 do not. A count of zero
    // or less is refused too, since no index from 1 up fits in it.
    if (!user || !index || !count || *index < 1 || *index > *count) return std::nullopt;
    return RunStep::personCleanUp(*user, *index, *count);
  }
  // Kinds without members of their own end here with the defaults; further keys in the dictionary
  // are ignored.
  return step;
}

}  // namespace cleaner
