// A document held in memory is the whole document: an empty one loads nothing, and the loader's
// file is never read in its place.
#include <gtest/gtest.h>

#include "objectinfo/document/CLocalObjectInfoLoader.h"
#include "tests/support/TempDir.h"

using namespace ObjectInfo;
using quillmar::testing::TempDir;

TEST(LoaderDocument, EmptyTextNeverReadsTheFile) {
    TempDir dir;
    const std::string file = dir.write("catalogue.xml",
                                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                       "<MacPluginInstallInfo><version>2.2</version>"
                                       "<object><objectMIMEType>application/x-a</objectMIMEType>"
                                       "<objectName>A</objectName>"
                                       "<downloadURL>https://example.com/a.pkg</downloadURL>"
                                       "<objectVersion>1,0</objectVersion></object>"
                                       "</MacPluginInstallInfo>\n");
    CLocalObjectInfoLoader loader(file);
    CDistributeInfo header;
    std::vector<CObjectInfo*> objects;
    EXPECT_EQ(loader.LoadDocument(header, objects, ""), 0);
    EXPECT_TRUE(objects.empty());
    EXPECT_EQ(header.GetRootName(), "");

    // The same loader given no text reads its file, as it always did.
    EXPECT_EQ(loader.Load(header, objects, ""), 1);
    EXPECT_EQ(header.GetRootName(), "MacPluginInstallInfo");
    CObjectInfo::Release(objects);
}
