// The receive driven by curl, a client we did not write, presenting the sender's
// certificate: prepare-upload and upload over TLS end in files on disk.
#include <cstdio>

#include "tests/engine/receive/receiver_harness.h"
#include "tests/support/child_process.h"

namespace receiver_testing {
namespace {

struct CurlAnswer {
  int status = 0;
  std::string body;
};

// Runs curl with the sender's certificate and key; the last line of its output is the status.
CurlAnswer curlPost(std::uint16_t port, const std::string& target, const std::filesystem::path& body) {
  std::string command =
      "curl -sS -k --http1.1 --max-time 20 -H 'Expect:'"
      " --cert-type DER --cert '" +
      (devices().root / "sender" / "identity.der").string() + "' --key '" + senderKeyFile().string() +
      "' --data-binary @'" + body.string() + "' -w '\\n%{http_code}' 'https://127.0.0.1:" + std::to_string(port) +
      target + "'";
  CurlAnswer answer;
  const std::string text = testing_support::shellOutput(command);
  std::size_t lastLine = text.rfind('\n');
  if (lastLine == std::string::npos) return answer;
  answer.status = std::atoi(text.c_str() + lastLine + 1);
  answer.body = text.substr(0, lastLine);
  return answer;
}

TEST_F(ReceiverTest, CurlWithAClientCertificateSendsASession) {
  if (std::system("curl --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "curl is not installed";
  recorder.setAnswer(Recorder::Answer::accept);
  testing_support::TempFolder work;
  std::vector<FileSpec> files = {{"one", "curl/one.txt", "sent by curl"},
                                 {"two", "two.bin", std::string(300000, '\x07')}};
  std::filesystem::path request = work.write("request.json", prepareBody(files));

  CurlAnswer prepared = curlPost(port, kApi + "prepare-upload", request);
  ASSERT_EQ(prepared.status, 200) << prepared.body;
  auto accepted = base::Json::parse(prepared.body);
  ASSERT_TRUE(accepted);
  ASSERT_TRUE(recorder.waitForRequest());
  // curl showed the sender's certificate, whose fingerprint the body declares.
  EXPECT_TRUE(recorder.locked([&] { return recorder.requests[0].verified; }));

  for (const FileSpec& file : files) {
    std::filesystem::path content = work.write(file.id, file.content);
    std::string target = kApi + "upload?sessionId=" + accepted->get("sessionId").str() + "&fileId=" + file.id +
                         "&token=" + accepted->get("files").get(file.id).str();
    CurlAnswer uploaded = curlPost(port, target, content);
    EXPECT_EQ(uploaded.status, 200) << file.id << " " << uploaded.body;
  }
  ASSERT_TRUE(recorder.waitForOutcome());
  EXPECT_EQ(recorder.locked([&] { return recorder.outcomes[0].kind; }), Kind::done);
  for (const FileSpec& file : files) {
    EXPECT_EQ(testing_support::TempFolder::read(receiveFolder / file.name), file.content);
  }
  EXPECT_TRUE(hiddenFiles(receiveFolder).empty());
}

}  // namespace
}  // namespace receiver_testing
