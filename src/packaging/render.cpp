// The built-in template collection and Render (see render.h).
#include "packaging/render.h"

#include "packaging/template_funcs.h"
#include "util/errors.h"
#include "util/fs.h"

namespace tessaloom::packaging {

namespace {

// Parses each embedded template into the set "root" with the packaging functions. The first
// TemplateError ends the run as a fatal error.
TemplateSet parseBuiltIn() {
  TemplateSet set("root", PackagingFuncs());
  try {
    for (const auto& [name, text] : EmbeddedTemplates()) set.Parse(std::string(name), text);
  } catch (const TemplateError& e) {
    throw util::Fatal(e.what());
  }
  return set;
}

}  // namespace

const TemplateSet& Templates() {
  // A function-local static is parsed once, on the first call, and shared by every later render.
  // If the parse throws, the next call tries it again.
  static const TemplateSet set = parseBuiltIn();
  return set;
}

// Forces the parse at start-up, so a broken built-in template fails before any file is written.
void LoadTemplates() { (void)Templates(); }

namespace {

std::string execute(const TemplateSet& set, std::string_view name, const Value& data) {
  // Checked before executing, so an unknown name fails with "template not found".
  if (!set.Has(name)) throw util::Fatal("template not found: " + std::string(name));
  try {
    return set.Execute(name, data);
  } catch (const TemplateError& e) {
    throw util::Fatal(e.what());
  }
}

}  // namespace

std::string RenderText(std::string_view name, const Value& data) { return execute(Templates(), name, data); }

void RenderWith(const TemplateSet& set, std::string_view name, const std::string& path, const Value& data,
                util::WriteMode mode) {
  // Executed before any directory is made, so a template error leaves nothing new on disk.
  const std::string out = execute(set, name, data);
  if (util::Error e = util::MkdirAll(util::Dir(path), 0755)) throw util::Fatal(*e);
  if (util::Error e = util::ReplaceFile(path, out, mode)) throw util::Fatal(*e);
}

void Render(std::string_view name, const std::string& path, const Value& data, util::WriteMode mode) {
  RenderWith(Templates(), name, path, data, mode);
}

void Render(std::string_view name, const std::string& path, const Context& ctx, util::WriteMode mode) {
  Render(name, path, ContextValue(ctx), mode);
}

}  // namespace tessaloom::packaging
