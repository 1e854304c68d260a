/*
 * Sets the properties every tracking event shares: an account-binding flag fixed to false, a fixed
 * platform tag, and the current login's user id.
 */
#include "qtrackdata.h"

#include "servercontext.h"

namespace zorv {

void QTrackData::setCommonProperties()
{
    properties.setBool(QStringLiteral("is_account_binding"), false);
    properties.setString(QStringLiteral("plat"), QStringLiteral("DT"));
    // Read from the ServerContext instance at each call, so it holds whatever login is stored at
    // that moment.
    properties.setString(QStringLiteral("zorv_user_id"), ServerContext::instance()->m_loginStorage.user.user_id);
}

} // namespace zorv
