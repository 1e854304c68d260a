/*
 * Reads and writes the logged-in pupil's user object through one table of key and member-pointer
 * pairs, so the reader and the writer always visit the same keys. signature is the only field
 * converted between a JSON number and decimal text; every other field goes through as text.
 */
#include "entity/qstudentinfo.h"

#include "entity/qbaseentity.h"

namespace zorv {

namespace {

// The user object's keys and their fields, written once for reader and writer.
struct StudentField {
    const char *key;
    QString QStudentInfo::*field;
};

// Every entry must point at a QString member of QStudentInfo; a key added here is read and written
// at once.
const StudentField kStudentFields[] = {
    {"user_id", &QStudentInfo::user_id},
    {"real_name", &QStudentInfo::real_name},
    {"nickname", &QStudentInfo::nickname},
    {"user_avatar", &QStudentInfo::user_avatar},
    {"invite_code", &QStudentInfo::invite_code},
    {"user_access_token", &QStudentInfo::user_access_token},
    {"student_id", &QStudentInfo::student_id},
    {"student_name", &QStudentInfo::student_name},
    {"student_avatar", &QStudentInfo::student_avatar},
    {"signature", &QStudentInfo::signature},
    {"balance", &QStudentInfo::balance},
    {"grade", &QStudentInfo::grade},
    {"grade_id", &QStudentInfo::grade_id},
    {"mobile", &QStudentInfo::mobile},
    {"uc_student_id", &QStudentInfo::uc_student_id},
    {"uc_user_id", &QStudentInfo::uc_user_id},
};

bool isSignature(const StudentField &f)
{
    // Compares member pointers, so the special case follows the field and not the key text.
    return f.field == &QStudentInfo::signature;
}

} // namespace

void QStudentInfo::AnalyzeJosnToEntity(const QJsonObject &object)
{
    if (object.isEmpty())
        return;
    for (const StudentField &f : kStudentFields) {
        const QJsonValue value = object.value(QLatin1String(f.key));
        // The signature is a number that the client keeps as text.
        this->*f.field = isSignature(f) ? QString::number(jsonValueToInt(value)) : jsonValueToString(value);
    }
}

QJsonObject QStudentInfo::ToJson() const
{
    QJsonObject object;
    for (const StudentField &f : kStudentFields) {
        const QString &text = this->*f.field;
        if (isSignature(f))
            object.insert(QLatin1String(f.key), text.toInt());
        else
            object.insert(QLatin1String(f.key), text);
    }
    return object;
}

} // namespace zorv
