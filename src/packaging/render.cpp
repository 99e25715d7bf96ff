// The built-in template collection and Render (see render.h).
#include "packaging/render.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "packaging/template_funcs.h"
#include "util/errors.h"
#include "util/fs.h"

namespace tessaloom::packaging {

namespace {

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
  static const TemplateSet set = parseBuiltIn();
  return set;
}

void LoadTemplates() { (void)Templates(); }

void RenderWith(const TemplateSet& set, std::string_view name, const std::string& path, const Value& data) {
  if (!set.Has(name)) throw util::Fatal("template not found: " + std::string(name));
  std::string out;
  try {
    out = set.Execute(name, data);
  } catch (const TemplateError& e) {
    throw util::Fatal(e.what());
  }
  if (util::Error e = util::MkdirAll(util::Dir(path), 0755)) throw util::Fatal(*e);
  util::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd.valid()) throw util::Fatal(util::SysError("open", path, errno));
  if (util::Error e = util::WriteAll(fd.get(), out, path)) throw util::Fatal(*e);
}

void Render(std::string_view name, const std::string& path, const Value& data) {
  RenderWith(Templates(), name, path, data);
}

void Render(std::string_view name, const std::string& path, const Context& ctx) {
  Render(name, path, ContextValue(ctx));
}

}  // namespace tessaloom::packaging
