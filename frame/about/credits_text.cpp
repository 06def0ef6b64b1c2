/*
 * Builds the About box's credits roll as one text. Each entry ends in the character that picks its
 * kind for the roll, and the entries are joined by "|", the separator the roll splits at.
 */
#include "frame/about/credits_text.h"

#include <QStringList>

namespace {

// Each heading ends in a carriage return (the group heading kind), followed by its members and two empty
// entries.
void appendGroup(QStringList& entries, const char* heading, std::initializer_list<const char*> members)
{
    // The carriage return after the heading makes the roll show it in the group heading kind.
    // Members carry no marker, so they are shown as normal text.
    entries << QString::fromLatin1(heading) + u'\r';
    for (const char* member : members)
        entries << QString::fromLatin1(member);
    // The two empty entries leave blank gaps before the next group.
    entries << QString() << QString();
}

} // namespace

QString CreditsText()
{
    // The first entry ends in "^", so the roll shows a picture named by the text before it. The
    // tab and the line feed then mark the other two heading kinds.
    QStringList entries{QStringLiteral("VYKVELM^"),
                        QStringLiteral("VYK Velm\t"),
                        QStringLiteral("Finding, playing and copying recorded audio\n"),
                        QStringLiteral("Copyright VYK.  All rights reserved."),
                        QString(),
                        QString()};
    appendGroup(entries, "Research and Development",
                {"Ilse Brannock", "Tomas Okonkwo-Reyes", "Marit Vasquez", "Dov Halloran", "Priya Lindqvist",
                 "Anton Sefu", "Keziah Marlowe", "Ruben Takahara", "Noor Castellan", "Emeric Dwyer"});
    appendGroup(
        entries, "Product Support",
        {"Hana Petrovic", "Lucan Abara", "Greta Sunniva", "Obi Carrow", "Mirela Fenwick", "Jun Aldana"});
    appendGroup(entries, "Marketing/Sales/Production",
                {"Cyra Holmgren", "Bastian Ofori", "Leona Quist", "Ravi Thornbury", "Elodie Kask",
                 "Marek Imwe", "Saoirse Bellamy", "Tariq Lund"});
    appendGroup(entries, "Administration",
                {"Agathe Morrow", "Felix Nakamura", "Irena Bothwell", "Cosmo Adeyemi", "Wilma Strand",
                 "Yusuf Harrow", "Dagny Pell", "Lorcan Vey"});
    // This last empty entry brings the count to 51: the six opening entries, the four groups' 13,
    // 9, 11 and 11, and this one.
    entries << QString();
    // No entry holds "|", so splitting the text at it gives these entries back.
    return entries.join(u'|');
}
