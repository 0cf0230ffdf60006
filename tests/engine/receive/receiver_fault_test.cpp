// The receiver where the receive folder fails it: not usable, too little space, and
// a disk that fills up during an upload (a small tmpfs mounted by the test as root).
#include <sys/mount.h>

#include <fstream>

#include "tests/engine/receive/receiver_harness.h"

namespace receiver_testing {
namespace {

// A tmpfs of the given size mounted on a folder of its own, unmounted at the end.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& size) {
    mounted_ = ::mount("tmpfs", place_.path().c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(place_.path().c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return place_.path(); }

 private:
  testing_support::TempFolder place_;
  bool mounted_ = false;
};

TEST_F(ReceiverTest, UnusableFolderIsRefusedAndReportedOncePerInterval) {
  receiveFolder = folder.write("a-file", "not a folder");
  configure();
  for (int i = 0; i < 2; ++i) {
    Client client(port);
    Response response = prepare(client, {{"a", "a.txt", "a"}});
    EXPECT_EQ(response.status, 403);
    EXPECT_EQ(response.message(), "Save location unavailable");
    EXPECT_FALSE(response.close);
  }
  ASSERT_TRUE(recorder.waitForOutcome());
  ReceiveOutcome outcome = recorder.locked([&] { return recorder.outcomes[0]; });
  EXPECT_EQ(outcome.kind, Kind::noFolder);
  EXPECT_EQ(outcome.bytes, 1u);
  EXPECT_EQ(outcome.sender.alias, "Tester");
  EXPECT_EQ(recorder.locked([&] { return recorder.outcomes.size(); }), 1u);
  EXPECT_TRUE(recorder.locked([&] { return recorder.requests.empty(); }));
}

TEST_F(ReceiverTest, FolderThatDoesNotExistYetIsMadeForTheFiles) {
  recorder.setAnswer(Recorder::Answer::accept);
  receiveFolder = folder.path() / "new" / "inbox";
  configure();
  std::vector<FileSpec> files = {{"a", "a.txt", "arrived"}};
  Client client(port);
  Response prepared = prepare(client, files);
  ASSERT_EQ(prepared.status, 200);
  EXPECT_EQ(uploadFile(client, base::Json::parse(prepared.body).value(), files[0]).status, 200);
  EXPECT_EQ(testing_support::TempFolder::read(receiveFolder / "a.txt"), "arrived");
}

TEST_F(ReceiverTest, SmallDiskRefusesForSpaceAndFailsAnUploadThatDoesNotFit) {
  SmallDisk disk("2m");
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  receiveFolder = disk.path();
  reserve = localsend::kDefaultReserve;
  configure();
  {
    // The reserve of 1 GiB does not fit on a disk of 2 MB.
    Client client(port);
    Response response = prepare(client, {{"a", "a.txt", "a"}});
    EXPECT_EQ(response.status, 403);
    EXPECT_EQ(response.message(), "Not enough space");
    ASSERT_TRUE(recorder.waitForOutcome());
    EXPECT_EQ(recorder.locked([&] { return recorder.outcomes[0].kind; }), Kind::noSpace);
  }

  reserve = 0;
  configure();
  recorder.setAnswer(Recorder::Answer::accept);
  std::vector<FileSpec> files = {{"big", "big.bin", std::string(1500000, 'b'), false}};
  Client client(port, 0x7F000002);
  Response prepared = prepare(client, files);
  ASSERT_EQ(prepared.status, 200) << prepared.body;
  // Something else fills the disk between the answer and the upload.
  {
    std::ofstream filler(disk.path() / "filler", std::ios::binary);
    filler << std::string(1200000, 'f');
  }
  Response uploaded = uploadFile(client, base::Json::parse(prepared.body).value(), files[0]);
  EXPECT_EQ(uploaded.status, 500);
  EXPECT_EQ(uploaded.message(), "Upload failed");
  ASSERT_TRUE(recorder.waitUntil([&] { return recorder.outcomes.size() == 2; }));
  ReceiveOutcome outcome = recorder.locked([&] { return recorder.outcomes[1]; });
  EXPECT_EQ(outcome.kind, Kind::incomplete);
  EXPECT_EQ(outcome.failure, 2);  // this side failed
  EXPECT_EQ(outcome.bytes, 0u);
  EXPECT_TRUE(hiddenFiles(disk.path()).empty());
  EXPECT_FALSE(std::filesystem::exists(disk.path() / "big.bin"));
}

}  // namespace
}  // namespace receiver_testing
