// Printing the matches, run against the built binary: which documents come
// out, byte for byte, and what a reader that goes away early gets.
#include <gtest/gtest.h>

#include <string>

#include "e2e/run_qelt.h"

namespace {

using qelt::testing::piped;
using qelt::testing::run_qelt;

constexpr std::string_view kustomize_stream = R"(apiVersion: v1
kind: Service
metadata:
  labels:
    app: web
  name: web
spec:
  ports:
  - name: http
    port: 80
    targetPort: 0x1F90
  selector:
    app: web
  type: ClusterIP
---
apiVersion: v1
kind: ConfigMap
metadata:
  name: web-config
data:
  name: web
  web: |
    listen: 8080
---
apiVersion: apps/v1
kind: Deployment
metadata:
  annotations:
    deployment.kubernetes.io/revision: "3"
  name: web
spec:
  replicas: 2
  template:
    spec:
      containers:
      - args: ["--port=8080", '--log-level=info']
        env:
        - name: FLAGS
          value: "alpha,beta"
        - name: EMPTY
          value: ""
        image: registry.example.com/web:1.2
        name: web
        resources: {}
---
kind: Secret
metadata:
  name: 'web'
  namespace: ~
type: Opaque
)";

TEST(printing, matching_documents_come_out_in_order_in_the_fixed_form) {
  const auto result = run_qelt(piped({"web"}, std::string(kustomize_stream)));
  EXPECT_EQ(result.out,
            "---\n"
            "apiVersion: v1\n"
            "kind: Service\n"
            "metadata:\n"
            "  labels:\n"
            "    app: web\n"
            "  name: web\n"
            "spec:\n"
            "  ports:\n"
            "    - name: http\n"
            "      port: 80\n"
            "      targetPort: 8080\n"
            "  selector:\n"
            "    app: web\n"
            "  type: ClusterIP\n"
            "---\n"
            "apiVersion: apps/v1\n"
            "kind: Deployment\n"
            "metadata:\n"
            "  annotations:\n"
            "    deployment.kubernetes.io/revision: \"3\"\n"
            "  name: web\n"
            "spec:\n"
            "  replicas: 2\n"
            "  template:\n"
            "    spec:\n"
            "      containers:\n"
            "        - args:\n"
            "            - \"--port=8080\"\n"
            "            - \"--log-level=info\"\n"
            "          env:\n"
            "            - name: FLAGS\n"
            "              value: \"alpha,beta\"\n"
            "            - name: EMPTY\n"
            "              value: \"\"\n"
            "          image: \"registry.example.com/web:1.2\"\n"
            "          name: web\n"
            "          resources: {}\n"
            "---\n"
            "kind: Secret\n"
            "metadata:\n"
            "  name: web\n"
            "  namespace: ~\n"
            "type: Opaque\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
}

TEST(printing, scalars_are_printed_by_their_loaded_kind) {
  const auto result = run_qelt(piped(
      {"web"},
      "metadata:\n  name: web\nport: 0x1F\nmode: 0o17\nid: '0x1F'\n"
      "ratio: 1.50\nflag: !!float 1\nbroken: !!int x\nesc: \"\\e[0m\"\n"));
  EXPECT_EQ(result.out,
            "---\nmetadata:\n  name: web\nport: 31\nmode: 15\nid: \"0x1F\"\n"
            "ratio: 1.50\nflag: 1\nbroken: ~\nesc: \"\\u001b[0m\"\n");
  EXPECT_EQ(result.status, 0);
}

TEST(printing, closed_output_pipe_ends_with_101_and_nothing_more) {
  // Far more than a pipe holds, so the write meets the closed end.
  std::string input = "metadata:\n  name: web\nitems:\n";
  std::string expected = "---\nmetadata:\n  name: web\nitems:\n";
  for (int i = 0; i < 40000; ++i) {
    input += "- item\n";
    expected += "  - item\n";
  }
  auto options = piped({"web"}, input);
  options.close_stdout_after = 100;
  const auto result = run_qelt(options);
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_GE(result.out.size(), 100u);
  EXPECT_EQ(expected.compare(0, result.out.size(), result.out), 0);
}

// Issue 12: an output open for reading only fails every write as one that
// is not open does (EBADF); it is a failed write all the same.
TEST(printing, output_open_for_reading_only_is_a_failed_write) {
  auto options = piped({"web"}, std::string(kustomize_stream));
  options.stdout_mode = qelt::testing::StdoutMode::read_only;
  const auto result = run_qelt(options);
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.err, "");
}

// Issue 12: with memory for the first match but not the second (a 150 MB
// scalar under a 300 MB address space), nothing is printed. Sanitizers
// reserve far more address space than that, so their builds skip it.
TEST(printing, nothing_is_printed_when_a_later_match_runs_out_of_memory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "an address space limit breaks the sanitizers";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "an address space limit breaks the sanitizers";
#endif
#endif
  const std::string input =
      "metadata:\n  name: web\n---\nmetadata:\n"
      "  name: web\ndata: " +
      std::string(150'000'000, 'x') + "\n";
  auto options = piped({"web"}, input);
  options.address_space_limit = std::size_t{300} << 20;
  const auto result = run_qelt(options);
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

TEST(printing, output_not_open_counts_as_printed) {
  auto options = piped({"web"}, std::string(kustomize_stream));
  options.stdout_mode = qelt::testing::StdoutMode::closed;
  const auto result = run_qelt(options);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.err, "");
}

}  // namespace
