// The configuration schemas (see schema.h).
#include "config/schema.h"

#include "config/names.h"
#include "config/yaml_reader.h"

namespace tessaloom::config {

namespace {

constexpr const char* kDraft = "https://json-schema.org/draft/2020-12/schema";
// Each document's $id is this base followed by its own file name, as document builds it.
constexpr const char* kIdBase = "https://tessaloom.invalid/schema/";

// Examples only: every name IsArchName takes is allowed.
OrderedJSON architectureExamples() { return OrderedJSON::array({"amd64", "arm64", "x86_64", "aarch64"}); }

// Picks the key spelling for the form, the snake_case YAML key or the JSON member name, so that
// one rule builder serves both forms.
const char* name(Form form, const char* yaml, const char* json) { return form == Form::YAML ? yaml : json; }

// Every value a boolean field reads as true: in YAML also its true words.
OrderedJSON trueValues(Form form) {
  // The JSON literal true always counts; the YAML form adds each word that YAMLBoolWords maps to
  // true.
  OrderedJSON values = OrderedJSON::array({true});
  if (form == Form::YAML) {
    for (const auto& [word, value] : YAMLBoolWords()) {
      if (value) values.push_back(word);
    }
  }
  return values;
}

// "if the object's key holds one of values": false for null and for an
// object without the key.
OrderedJSON whenOneOf(const char* key, OrderedJSON values) {
  // The required clause is what makes the test fail for an object without the key; without it,
  // properties would pass vacuously and the then branch would apply to every such record.
  return {{"type", "object"},
          {"properties", {{key, {{"enum", std::move(values)}}}}},
          {"required", OrderedJSON::array({key})}};
}

// "key is there, holding a non-empty map".
OrderedJSON nonEmptyMap(const char* key) {
  // With the if above, a missing key, a null or an empty map all fail the then branch, as
  // validation's "requires" checks do.
  return {{"required", OrderedJSON::array({key})},
          {"properties", {{key, {{"type", "object"}, {"minProperties", 1}}}}}};
}

OrderedJSON document(const std::string& file, const char* title, const char* description, OrderedJSON record) {
  // OrderedJSON keeps insertion order, so these header keys lead the written file and the record's
  // own keys follow them.
  OrderedJSON s = {{"$schema", kDraft}, {"$id", kIdBase + file}, {"title", title}, {"description", description}};
  for (const auto& [key, v] : record.items()) s[key] = v;
  // Replaces the record's ["object","null"] type, so nested records may still be null but a whole
  // document may not.
  s["type"] = "object";  // the top level is never null
  return s;
}

}  // namespace

namespace schema_detail {

OrderedJSON text(Form form, Values values) {
  // Source types are an enum rather than free text: any type not in kSourceTypes fails here,
  // before generate would refuse it.
  if (values == Values::SourceType) {
    OrderedJSON types = OrderedJSON::array();
    for (std::string_view t : kSourceTypes) types.push_back(std::string(t));
    // Unset, as the writers write it when empty.
    types.push_back("");
    // null is accepted alongside the empty string, because a key written without a value leaves
    // the field unset.
    types.push_back(nullptr);
    return {{"enum", std::move(types)}};
  }
  // The YAML reader takes any scalar as text: 1.0 and yes are texts there.
  if (form == Form::YAML) return {{"type", OrderedJSON::array({"string", "number", "boolean", "null"})}};
  return {{"type", OrderedJSON::array({"string", "null"})}};
}

OrderedJSON boolean(Form form) {
  OrderedJSON plain = {{"type", OrderedJSON::array({"boolean", "null"})}};
  if (form == Form::JSON) return plain;
  OrderedJSON words = OrderedJSON::array();
  // Both the true and the false words go in, since a boolean field may be written either way.
  for (const auto& [word, value] : YAMLBoolWords()) words.push_back(word);
  return {{"anyOf", OrderedJSON::array({plain, {{"enum", std::move(words)}}})}};
}

OrderedJSON list(Form form, Values values) {
  OrderedJSON item = text(form, Values::Any);
  if (values == Values::Architecture) item["examples"] = architectureExamples();
  return {{"type", OrderedJSON::array({"array", "null"})}, {"items", std::move(item)}};
}

OrderedJSON table(Values values, OrderedJSON entry) {
  OrderedJSON s = {{"type", OrderedJSON::array({"object", "null"})}};
  // Architecture keys get examples only, with no pattern, so spelling is left to validation's
  // IsArchName check.
  if (values == Values::Architecture) s["propertyNames"] = {{"examples", architectureExamples()}};
  s["additionalProperties"] = std::move(entry);
  return s;
}

OrderedJSON items(OrderedJSON entry) {
  return {{"type", OrderedJSON::array({"array", "null"})}, {"items", std::move(entry)}};
}

}  // namespace schema_detail

// "binary source requires source.binaries"
void AddRules(OrderedJSON& schema, Form form, const AppSource*) {
  // The same rule that checkBasics applies to the source: a binary type needs a non-empty binaries
  // map.
  schema["if"] = whenOneOf(name(form, "type", "Type"), OrderedJSON::array({"binary"}));
  schema["then"] = nonEmptyMap(name(form, "binaries", "Binaries"));
}

// "build.per_arch required when build.required=true"
void AddRules(OrderedJSON& schema, Form form, const AppBuild*) {
  // With trueValues, a YAML "yes" triggers the rule just as true does, so it needs per_arch as
  // well.
  schema["if"] = whenOneOf(name(form, "required", "Required"), trueValues(form));
  schema["then"] = nonEmptyMap(name(form, "per_arch", "PerArch"));
}

// "binary source cannot be used with build.required=true"
void AddRules(OrderedJSON& schema, Form form, const AppConfig*) {
  const char* source = name(form, "source", "Source");
  const char* build = name(form, "build", "Build");
  const char* required = name(form, "required", "Required");
  // The if holds only when source is present and its type is binary; the then branch refuses a
  // true-valued build.required, while an absent build or required key still passes.
  schema["if"] = {{"properties", {{source, whenOneOf(name(form, "type", "Type"), OrderedJSON::array({"binary"}))}}},
                  {"required", OrderedJSON::array({source})}};
  schema["then"] = {{"properties", {{build, {{"properties", {{required, {{"not", {{"enum", trueValues(form)}}}}}}}}}}}};
}

OrderedJSON AppSchema(Form form) {
  if (form == Form::YAML) {
    return document("app.schema.json", "tessaloom app configuration (YAML)",
                    "One application's app.yaml: what its packages are, where its source comes from, how it is "
                    "built and what the packages install. Keys are matched exactly.",
                    RecordSchema<AppConfig>(Form::YAML));
  }
  // Member names cannot be matched without regard to case in a schema, so only the written
  // spelling is known to it.
  return document("app.json.schema.json", "tessaloom app configuration (JSON)",
                  "One application's app.json, the JSON form of app.yaml. The tool matches member names without "
                  "regard to letter case; this schema knows the spelling the tool writes.",
                  RecordSchema<AppConfig>(Form::JSON));
}

OrderedJSON SystemSchema() {
  return document("system.schema.json", "tessaloom system configuration",
                  "The per-user defaults, tessaloom/config.json under XDG_CONFIG_HOME or ~/.config. The tool "
                  "matches member names without regard to letter case; this schema knows the spelling the tool "
                  "writes.",
                  RecordSchema<SystemConfig>(Form::JSON));
}

std::vector<std::pair<std::string, std::string>> SchemaFiles() {
  // dump(2) gives the two-space indents, and the appended line feed ends each file.
  auto text = [](const OrderedJSON& s) { return s.dump(2) + "\n"; };
  return {{"app.schema.json", text(AppSchema(Form::YAML))},
          {"app.json.schema.json", text(AppSchema(Form::JSON))},
          {"system.schema.json", text(SystemSchema())}};
}

}  // namespace tessaloom::config
