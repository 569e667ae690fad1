#include "wizard/wizard_choices.h"

#include <QVariantMap>

#include <array>

namespace twk::sessions {

namespace {

struct Member {
    const char *name;
    const char *label;
    const char *wire;
    const char *description = nullptr;
};

constexpr std::array<Member, 4> kActivities {{
    {"studying", "Studying", "STUDYING", "Learning & research"},
    {"working", "Working", "WORKING", "Professional tasks"},
    {"creative", "Creative", "CREATIVE", "Design, writing, art"},
    {"relaxing", "Relaxing", "RELAXING", "Keep distractions out of downtime"},
}};

constexpr std::array<Member, 7> kStudyFields {{
    {"stem", "STEM", "STEM"},
    {"business", "Business & Finance", "BUSINESS"},
    {"humanities", "Humanities", "HUMANITIES"},
    {"law", "Law", "LAW"},
    {"medicine", "Medicine & Health", "MEDICINE"},
    {"languages", "Languages", "LANGUAGES"},
    {"arts", "Arts & Design", "ARTS"},
}};

constexpr std::array<Member, 3> kComfortExceptions {{
    {"music", "Music", "MUSIC"},
    {"podcasts", "Podcasts", "PODCASTS"},
    {"messaging", "Messaging", "MESSAGING"},
}};

constexpr std::array<Member, 7> kBoundaries {{
    {"work", "Work", "WORK"},
    {"socialMedia", "Social Media", "SOCIAL_MEDIA"},
    {"doomscrolling", "Doomscrolling", "DOOMSCROLLING"},
    {"news", "News", "NEWS"},
    {"academic", "Academic", "ACADEMIC"},
    {"gambling", "Gambling", "GAMBLING"},
    {"adultContent", "Adult Content", "ADULT_CONTENT"},
}};

template<std::size_t N, class E> const Member &member(const std::array<Member, N> &table, E e)
{
    const auto i = static_cast<std::size_t>(e);
    Q_ASSERT(i < N);
    return table[i < N ? i : 0];
}

template<std::size_t N> QString textFormOf(const char *type, const std::array<Member, N> &table, std::size_t i)
{
    return QStringLiteral("_") + QLatin1String(type) + QLatin1Char('.') + QLatin1String(table[i].name);
}

template<class E, std::size_t N> QList<E> membersOf(const std::array<Member, N> &)
{
    QList<E> list;
    for (std::size_t i = 0; i < N; ++i)
        list.append(static_cast<E>(i));
    return list;
}

template<std::size_t N> QVariantList optionsOf(const std::array<Member, N> &table)
{
    QVariantList list;
    for (std::size_t i = 0; i < N; ++i) {
        QVariantMap option {
            {QStringLiteral("index"), int(i)},
            {QStringLiteral("name"), QLatin1String(table[i].name)},
            {QStringLiteral("label"), QString::fromUtf8(table[i].label)},
            {QStringLiteral("value"), QLatin1String(table[i].wire)},
        };
        if (table[i].description)
            option.insert(QStringLiteral("description"), QString::fromUtf8(table[i].description));
        list.append(option);
    }
    return list;
}

} // namespace

QString label(Activity a)
{
    return QString::fromUtf8(member(kActivities, a).label);
}
QString description(Activity a)
{
    return QString::fromUtf8(member(kActivities, a).description);
}
QString wireValue(Activity a)
{
    return QLatin1String(member(kActivities, a).wire);
}
QString textForm(Activity a)
{
    return textFormOf("Activity", kActivities, std::size_t(a));
}

QString label(StudyField f)
{
    return QString::fromUtf8(member(kStudyFields, f).label);
}
QString wireValue(StudyField f)
{
    return QLatin1String(member(kStudyFields, f).wire);
}
QString textForm(StudyField f)
{
    return textFormOf("StudyField", kStudyFields, std::size_t(f));
}

QString label(ComfortException c)
{
    return QString::fromUtf8(member(kComfortExceptions, c).label);
}
QString wireValue(ComfortException c)
{
    return QLatin1String(member(kComfortExceptions, c).wire);
}
QString textForm(ComfortException c)
{
    return textFormOf("ComfortException", kComfortExceptions, std::size_t(c));
}

QString label(Boundary b)
{
    return QString::fromUtf8(member(kBoundaries, b).label);
}
QString wireValue(Boundary b)
{
    return QLatin1String(member(kBoundaries, b).wire);
}
QString textForm(Boundary b)
{
    return textFormOf("Boundary", kBoundaries, std::size_t(b));
}

template<> QList<Activity> allOf<Activity>()
{
    return membersOf<Activity>(kActivities);
}
template<> QList<StudyField> allOf<StudyField>()
{
    return membersOf<StudyField>(kStudyFields);
}
template<> QList<ComfortException> allOf<ComfortException>()
{
    return membersOf<ComfortException>(kComfortExceptions);
}
template<> QList<Boundary> allOf<Boundary>()
{
    return membersOf<Boundary>(kBoundaries);
}

QVariantList activityOptions()
{
    return optionsOf(kActivities);
}
QVariantList studyFieldOptions()
{
    return optionsOf(kStudyFields);
}
QVariantList comfortExceptionOptions()
{
    return optionsOf(kComfortExceptions);
}
QVariantList boundaryOptions()
{
    return optionsOf(kBoundaries);
}

} // namespace twk::sessions
