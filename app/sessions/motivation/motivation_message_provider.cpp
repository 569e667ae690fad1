#include "motivation/motivation_message_provider.h"

#include "motivation/motivation_repository.h"
#include "root/provider_container.h"

namespace twk::sessions {

MotivationMessageProvider::MotivationMessageProvider(root::ProviderContainer &container)
    : QObject(&container)
    , container_(container)
{ }

Task<MotivationMessageProvider::Value> MotivationMessageProvider::read(const QString &templateId)
{
    if (const auto found = entries_.constFind(templateId); found != entries_.cend())
        return (*found)->join();
    auto entry = std::make_shared<SharedOutcome<Value>>();
    entries_.insert(templateId, entry);
    container_.read<MotivationRepository>()->nextMotivationMessage(templateId).then(this, [entry](Result<Value> r) {
        entry->resolve(std::move(r));
    });
    return entry->join();
}

} // namespace twk::sessions
