/*
 * Checks the FTP interface contract against fixed expected values. The first test compares each
 * library, class and interface identifier with its registry text. The second checks where chosen
 * methods sit in each interface's virtual table. The third looks up members by name in the coclass
 * interface lists and checks their dispatch ids. The tests share no state and can run in any
 * order.
 */
#include "interfaces/tests/vtable_slot.h"
#include "interfaces/vyk_ftp.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

TEST(FtpInterfaceIds, AreTheLibrarysIdentifiers)
{
    // Pairs an identifier with the braced, upper-case text it must print as.
    struct Case {
        GUID id;
        const char* text;
    };
    const Case cases[] = {
        {LIBID_VykFtpLib, "{3AB77F5B-C091-11D2-A40B-00104B116793}"},
        {CLSID_FTP, "{3AB77F6A-C091-11D2-A40B-00104B116793}"},
        {CLSID_FTPParser, "{D314D63B-C178-11D2-A40B-00104B116793}"},
        {CLSID_FTPSites, "{7890A6A8-D039-11D2-A410-00104B116793}"},
        {CLSID_FTPConnectionsPage, "{9D68B47C-D201-11D2-A417-00104B116793}"},
        {CLSID_FTPAccounts, "{0CAFBF9E-3443-11D3-A435-00104B116793}"},
        {CLSID_AccountPage, "{0CAFBFA1-3443-11D3-A435-00104B116793}"},
        {IID_IFTP, "{3AB77F69-C091-11D2-A40B-00104B116793}"},
        {IID_IFTPUser, "{0CAFBF9B-3443-11D3-A435-00104B116793}"},
        {IID_IFTPUsers, "{0CAFBF9C-3443-11D3-A435-00104B116793}"},
        {IID_IFTPSite, "{CFBD34A8-CD23-11D2-A410-00104B116793}"},
        {IID_IFTPSites, "{7890A6A7-D039-11D2-A410-00104B116793}"},
        {IID_IFTPAdvanced, "{CFBD34AC-CD23-11D2-A410-00104B116793}"},
        {IID_IVYKSetDialUp, "{FA05EEEA-CAC9-11D2-A40E-00104B116793}"},
        {IID_IVYKDialUp, "{FA05EEEB-CAC9-11D2-A40E-00104B116793}"},
        {IID_IFTPPatterns, "{FA05EEEC-CAC9-11D2-A40E-00104B116793}"},
        {IID_IFTPParser, "{D314D63A-C178-11D2-A40B-00104B116793}"},
        {IID_IFTPHighLevel, "{C827C3AD-EE27-11D2-A426-00104B116793}"},
        {DIID__DFTPEvents, "{3AB77F6B-C091-11D2-A40B-00104B116793}"},
    };
    // The printed form is upper-cased, so hex digits compare whatever case toString uses. The
    // expected text is streamed into any failure to show which identifier differs.
    for (const Case& c : cases)
        EXPECT_EQ(c.id.toString().toUpper(), QString::fromLatin1(c.text)) << c.text;
}

using vyk::testing::slotOf;

// Each interface has its own table, so IFTP::get_AllocBytes and IFTPHighLevel::IsConnected can
// both be at 17.
TEST(FtpInterfaceIds, VtableSlotsAreTheContracts)
{
    // Slots are counted from the one just before AddRef, where QueryInterface sits in IUnknown.
    // For example, get_Host at 13 means thirteen entries come before it.
    const std::ptrdiff_t base = slotOf(&IUnknown::AddRef) - 1;
    EXPECT_EQ(slotOf(&IFTPUser::get_LogonName) - base, 7);
    EXPECT_EQ(slotOf(&IFTPSite::get_Host) - base, 13);
    EXPECT_EQ(slotOf(&IFTPSite::put_Directory) - base, 16);
    EXPECT_EQ(slotOf(&IFTP::get_AllocBytes) - base, 17);
    EXPECT_EQ(slotOf(&IFTP::ResumePutFile) - base, 76);
    EXPECT_EQ(slotOf(&IFTPHighLevel::IsConnected) - base, 17);
    EXPECT_EQ(slotOf(&IFTPHighLevel::GetFileSize) - base, 35);
    EXPECT_EQ(slotOf(&IFTPParser::get_Type) - base, 16);
    EXPECT_EQ(slotOf(&IFTPPatterns::DeletePattern) - base, 11);
    EXPECT_EQ(slotOf(&IFTPSites::Remove) - base, 11);
    EXPECT_EQ(slotOf(&IFTPAdvanced::GetNumberOfBuffersAvailable) - base, 11);
}

// The coclass lists describe every member the interfaces declare, with the declared dispids.
TEST(FtpInterfaceIds, CoclassListsNameTheMembersWithTheirDispids)
{
    // One lookup: an interface taken by index from a coclass list, and the dispid a member name
    // must map to within it.
    struct Case {
        std::span<const FTPCoclassInterface> list;
        std::size_t position;
        IID iid;
        const char* name;
        DISPID dispid;
    };
    const Case cases[] = {
        {FTPCoclassInterfaces(), 0, IID_IFTP, "Connect", DISPID_FTP_CONNECT},
        {FTPCoclassInterfaces(), 0, IID_IFTP, "Host", DISPID_FTPSITE_HOST},
        {FTPCoclassInterfaces(), 0, IID_IFTP, "About", DISPID_FTP_ABOUT},
        {FTPCoclassInterfaces(), 0, IID_IFTP, "DialUpConnector", DISPID_UNKNOWN},
        {FTPCoclassInterfaces(), 1, DIID__DFTPEvents, "Progress", DISPID_FTPEVENTS_PROGRESS},
        {FTPCoclassInterfaces(), 2, IID_IFTPPatterns, "AddPattern", DISPID_FTPPATTERNS_ADDPATTERN},
        {FTPCoclassInterfaces(), 3, IID_IFTPSite, "Directory", DISPID_FTPSITE_DIRECTORY},
        {FTPCoclassInterfaces(), 4, IID_IFTPUser, "Account", DISPID_FTPUSER_ACCOUNT},
        {FTPCoclassInterfaces(), 5, IID_IFTPHighLevel, "FetchFileSegment",
         DISPID_FTPHIGHLEVEL_FETCHFILESEGMENT},
        {FTPCoclassInterfaces(), 5, IID_IFTPHighLevel, "IsFtpBusy", DISPID_FTPHIGHLEVEL_ISFTPBUSY},
        {FTPCoclassInterfaces(), 6, IID_IFTPAdvanced, "SendData", DISPID_FTPADVANCED_SENDDATA},
        {FTPParserCoclassInterfaces(), 0, IID_IFTPParser, "Permissions", DISPID_FTPPARSER_PERMISSIONS},
        {FTPParserCoclassInterfaces(), 1, IID_IFTPPatterns, "NumberOfPatterns",
         DISPID_FTPPATTERNS_NUMBEROFPATTERNS},
    };
    // The positions used below reach 6 and 1, and these sizes cover both.
    EXPECT_EQ(FTPCoclassInterfaces().size(), 7u);
    EXPECT_EQ(FTPParserCoclassInterfaces().size(), 2u);
    for (const Case& c : cases) {
        // The interface is checked first, so a dispid mismatch is read against the right entry.
        const FTPCoclassInterface& itf = c.list[c.position];
        EXPECT_EQ(itf.iid, c.iid) << c.name;
        // The name is converted from UTF-8 because the member table looks names up as a QString.
        // Failures are labelled with that name.
        EXPECT_EQ(itf.members().idOfName(QString::fromUtf8(c.name)), c.dispid) << c.name;
    }
}

} // namespace
