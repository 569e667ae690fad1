#pragma once

#include "async/task.h"
#include "services/user_profile.h"

#include <QObject>

namespace twk::root {
class ProviderContainer;
}

namespace twk::account {

// `profileApiProvider`: the signed-in user's profile, read with the elevation
// when one is held. The header bar invalidates it before the account page opens.
class ProfileApi : public QObject {
    Q_OBJECT
public:
    explicit ProfileApi(root::ProviderContainer &container);

    // Not signed in fails before any request.
    Task<UserProfile> fetchProfile();

private:
    root::ProviderContainer &container_;
};

} // namespace twk::account
