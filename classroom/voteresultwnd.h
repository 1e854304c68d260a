#pragma once

#include "common/unregularwnd.h"

// The small picture window with the answer of a vote ("toupiao_success" or
// "toupiao_fail"). It closes and deletes itself 3 s after it was made,
// whatever became of the vote window. GUI thread only.
class VoteResultWnd : public UnRegularWnd
{
    Q_OBJECT
public:
    static constexpr int kLifeMs = 3000;

    explicit VoteResultWnd(const QString &picturePath);
    ~VoteResultWnd() override;
};
