// The generators of each packaging target, besides the two entry points of
// generators.h. Each takes the configuration by value and writes under
// <OutputDir>/packaging/<target>/; a failure is a fatal error.
#pragma once
#include <string_view>

#include "packaging/generators.h"

namespace tessaloom::packaging {

void Fedora(Time now, config::AppConfig app);
void OpenSUSE(Time now, config::AppConfig app);
// control, changelog, rules (made 0755), install, source/format.
void Debian(Time now, config::AppConfig app);
void Arch(Time now, config::AppConfig app);
// One Context for target, one template rendered to
// <OutputDir>/packaging/<target>/<file>.
void renderOnce(Time now, config::AppConfig app, std::string_view target, std::string_view tmpl,
                std::string_view file);

}  // namespace tessaloom::packaging
