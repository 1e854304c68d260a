#pragma once

// The process-wide browser runtime: started once before the application
// object exists, stopped once after the event loop.
class CCefManager
{
public:
    static CCefManager &instance();

    void startCef();
    void stopCef();
    int users() const { return m_users; }

private:
    CCefManager() = default;
    int m_users = 0;
};
