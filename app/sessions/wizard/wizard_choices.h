#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

namespace twk::sessions {

// The wizard's choices. Members keep the order in which the screens offer
// them; each has a display label and a wire value (the text sent to the
// backend). The text form, for diagnostics only, is "_<Type>.<member>".

// What the user is doing.
enum class Activity { studying, working, creative, relaxing };
// The field of study, only with studying.
enum class StudyField { stem, business, humanities, law, medicine, languages, arts };
// Content that passes the filter; offered with studying, working and creative.
enum class ComfortException { music, podcasts, messaging };
// A content category to block; offered only with relaxing.
enum class Boundary { work, socialMedia, doomscrolling, news, academic, gambling, adultContent };

QString label(Activity a);
QString description(Activity a);
QString wireValue(Activity a);
QString textForm(Activity a);

QString label(StudyField f);
QString wireValue(StudyField f);
QString textForm(StudyField f);

QString label(ComfortException c);
QString wireValue(ComfortException c);
QString textForm(ComfortException c);

QString label(Boundary b);
QString wireValue(Boundary b);
QString textForm(Boundary b);

// Every member in order.
template<class E> QList<E> allOf();
template<> QList<Activity> allOf<Activity>();
template<> QList<StudyField> allOf<StudyField>();
template<> QList<ComfortException> allOf<ComfortException>();
template<> QList<Boundary> allOf<Boundary>();

// For QML: one map per member in order, {index, name, label, value} and, for
// an activity, its description.
QVariantList activityOptions();
QVariantList studyFieldOptions();
QVariantList comfortExceptionOptions();
QVariantList boundaryOptions();

} // namespace twk::sessions
