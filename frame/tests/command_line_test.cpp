// The command line joined into one request text, and the start switches read from it.
#include "frame/links/request_credentials.h"
#include "frame/program/command_line.h"

#include <gtest/gtest.h>

namespace {

struct JoinCase {
    QStringList arguments;
    const char* joined;
};

struct SwitchCase {
    QStringList arguments;
    RegistrationSwitch registration;
    bool embedding;
    bool automation;
};

} // namespace

TEST(CommandLineTest, ArgumentsJoinIntoTheWordsTheParserReadsBack)
{
    const JoinCase cases[] = {
        {{}, ""},
        {{QStringLiteral("zzz")}, "zzz"},
        {{QStringLiteral("-embedding"), QStringLiteral("?runwizard")}, "-embedding ?runwizard"},
        {{QStringLiteral("two words")}, "\"two words\""},
        {{QStringLiteral("tab\there")}, "\"tab\there\""},
        {{QStringLiteral("say \"hi\"")}, "\"say \\\"hi\\\"\""},
        {{QStringLiteral("back\\slash")}, "\"back\\slash\""},
        {{QString(), QStringLiteral("x")}, "\"\" x"},
        {{QStringLiteral("vyk://?location=A B?date=05-Mar-2002")},
         "\"vyk://?location=A B?date=05-Mar-2002\""},
    };
    for (const JoinCase& c : cases)
        EXPECT_EQ(JoinCommandLine(c.arguments).toStdString(), c.joined);
}

TEST(CommandLineTest, SwitchesAreReadAsTheStartTakesThem)
{
    using enum RegistrationSwitch;
    const SwitchCase cases[] = {
        {{QStringLiteral("/RegServer")}, Register, false, false},
        {{QStringLiteral("-unregserver")}, Unregister, false, false},
        {{QStringLiteral("/RegServer"), QStringLiteral("x")},
         None,
         false,
         false}, // the rest must be the switch
        {{QStringLiteral("file"), QStringLiteral("-REGSERVER")}, Register, false, false},
        {{QStringLiteral("-Embedding")}, None, true, false},
        {{QStringLiteral("/embedding")}, None, false, false}, // a path here
        {{QStringLiteral("-AUTOMATION")}, None, false, true},
        {{QStringLiteral("zzz")}, None, false, false},
        // A link or a path is one request, whatever it holds.
        {{QStringLiteral("vyk://x/UnregServer")}, None, false, false},
        {{QStringLiteral("vyk://x-RegServer")}, None, false, false},
        {{QStringLiteral("/srv/day/UnregServer")}, None, false, false},
        {{QStringLiteral("/home/a b/-unregserver")}, None, false, false},
        {{QStringLiteral("vyk://?location=-embedding")}, None, false, false},
    };
    for (const SwitchCase& c : cases) {
        const StartSwitches switches = ReadStartSwitches(c.arguments);
        const std::string line = c.arguments.join(u' ').toStdString();
        EXPECT_EQ(switches.registration, c.registration) << line;
        EXPECT_EQ(switches.embedding, c.embedding) << line;
        EXPECT_EQ(switches.automation, c.automation) << line;
    }
}

// The program's arguments are kept as given while argv's bytes (every user's /proc/PID/cmdline) lose their
// credentials; what a library takes out of argv is no argument of the program's.
TEST(CommandLineTest, ArgumentsAreKeptAsGivenWhileTheProcesssOwnLoseTheirCredentials)
{
    QByteArray bytes[] = {"VykFrame",
                          "-platform",
                          "offscreen",
                          "vyk://?location=Gate?path=ftp://0a1b2c3d4e5f6071@host/rec?Data=1",
                          "ftp://anna:s3cret@host/rec",
                          "/home/anna/day.vyk"};
    std::vector<char*> argv;
    for (QByteArray& argument : bytes)
        argv.push_back(argument.data());
    int argc = int(argv.size());
    const std::vector<std::string> taken = TakeProgramArguments(argc, argv.data());
    std::vector<const char*> texts;
    for (const std::string& argument : taken)
        texts.push_back(argument.c_str());
    const ProgramArguments given(argc, argv.data(), texts.data());

    // Each logon is the one fixed mask, whatever its length; the bytes it freed are NULs.
    EXPECT_EQ(bytes[3],
              QByteArray("vyk://?location=Gate?path=ftp://xxxxxxxx@host/rec?Data=1\0\0\0\0\0\0\0\0", 64));
    EXPECT_EQ(bytes[4], QByteArray("ftp://xxxxxxxx@host/rec\0\0\0", 26));
    EXPECT_EQ(bytes[5], QByteArray("/home/anna/day.vyk"));
    const QStringList all = given.all();
    ASSERT_EQ(all.size(), 5);
    EXPECT_EQ(all[2], QStringLiteral("vyk://?location=Gate?path=ftp://0a1b2c3d4e5f6071@host/rec?Data=1"));
    EXPECT_EQ(all[3], QStringLiteral("ftp://anna:s3cret@host/rec"));

    // As QApplication takes its options out of the array.
    argv.erase(argv.begin() + 1, argv.begin() + 3);
    argc -= 2;
    EXPECT_EQ(given.remaining(argc, argv.data()),
              (QStringList{all[2], all[3], QStringLiteral("/home/anna/day.vyk")}));
}
