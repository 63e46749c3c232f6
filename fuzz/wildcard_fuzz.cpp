// libFuzzer target: the wildcards of one path component against the plain model of
// tests/unit/wildcard_reference.h. The input is split at its first NUL byte into a component and
// a name, the '/'s left out of both (no component or name holds one) and the NULs of the name.
// Whether the name matches, whether the component holds a wildcard and, for one that holds
// none, that it matches its literal name and nothing else must agree with the model. The whole
// input read as a path must split into components that are not empty, hold no '/' and are of
// of a kind their text allows. Any difference aborts.
//
// Built with clang only, by -DQUARL_FUZZ=ON (see fuzz/CMakeLists.txt).

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/path_pattern.h"
#include "platform/wildcard_match.h"
#include "wildcard_reference.h"

namespace quarl {
namespace {

using fuzz::fail;

std::string without(std::string text, char left_out) {
  text.erase(std::remove(text.begin(), text.end(), left_out), text.end());
  return text;
}

void check_match(const std::string& component, const std::string& name) {
  const bool matches = matches_wildcard(component, name);
  if (matches != wildcard_reference::matches(component, name))
    fail(matches ? "a name matched that the model does not match" : "a name the model matches");
  const bool holds = holds_wildcard(component);
  if (holds != wildcard_reference::holds_wildcard(component))
    fail(holds ? "a wildcard where the model sees none" : "no wildcard where the model sees one");
  if (!holds && matches != (name == literal_name(component)))
    fail("a component without wildcards matched a name other than its own");
}

void check_split(std::string_view value) {
  if (value.empty()) return;
  for (const PathComponent& component : split_path_pattern(value).components) {
    if (component.text.empty()) fail("an empty component");
    if (component.text.find('/') != std::string::npos) fail("a '/' in a component");
    if (component.kind == PathComponent::Kind::any_folders && component.text != "**")
      fail("any depth of folders from a component other than **");
    if (component.kind == PathComponent::Kind::wildcard && !holds_wildcard(component.text))
      fail("a wildcard component without a wildcard");
  }
}

}  // namespace
}  // namespace quarl

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = std::min(input.find('\0'), input.size());
  const std::string component = quarl::without(std::string(input.substr(0, split)), '/');
  const std::string rest = split < input.size() ? std::string(input.substr(split + 1)) : "";
  const std::string name = quarl::without(quarl::without(rest, '/'), '\0');
  quarl::check_match(component, name);
  quarl::check_split(input.substr(0, split));
  return 0;
}
