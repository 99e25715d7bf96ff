// The built-in template set and Render, which writes one template's output
// to one file.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "packaging/context.h"
#include "packaging/template.h"
#include "util/replace_file.h"

namespace tessaloom::packaging {

// Every src/packaging/templates/*.tmpl file as (base name, content), in name
// order; generated at build time.
const std::vector<std::pair<std::string_view, std::string_view>>& EmbeddedTemplates();

// Parses the built-in templates once into the collection "root"; a parse
// failure is a fatal error. Called at start-up; later calls are free.
void LoadTemplates();
// The collection (parsed on first use).
const TemplateSet& Templates();

// The named template's output over data. Fatal errors: "template not
// found: <name>", the engine's error.
std::string RenderText(std::string_view name, const Value& data);

// Executes the named template over data and writes the result as the whole
// content of path, through a temporary file and a rename. Fatal errors:
// "template not found: <name>", the engine's error (nothing is created then),
// or the file system's error. Directories are made 0755 and the file gets
// mode (by default: 0644 when new, an existing file keeping its own bits),
// less the umask.
void Render(std::string_view name, const std::string& path, const Value& data, util::WriteMode mode = {});
void Render(std::string_view name, const std::string& path, const Context& ctx, util::WriteMode mode = {});

// The same over any template set (used by the built-in one and by tests).
void RenderWith(const TemplateSet& set, std::string_view name, const std::string& path, const Value& data,
                util::WriteMode mode = {});

}  // namespace tessaloom::packaging
