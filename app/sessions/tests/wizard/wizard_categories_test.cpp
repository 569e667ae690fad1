// The categories the wizard offers against the agent's own list of those it acts on.
#include "wizard/wizard_choices.h"

#include "filter/policy.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace twk::sessions {
namespace {

TEST(WizardCategories, EveryCategoryOfferedIsOneTheAgentKnows)
{
    QStringList offered;
    for (ComfortException c : allOf<ComfortException>())
        offered << wireValue(c);
    for (Boundary b : allOf<Boundary>())
        offered << wireValue(b);
    const auto known = agent::knownCategories();
    for (const QString &name : offered)
        EXPECT_NE(std::find(known.begin(), known.end(), name.toStdString()), known.end()) << name.toStdString();
}

} // namespace
} // namespace twk::sessions
