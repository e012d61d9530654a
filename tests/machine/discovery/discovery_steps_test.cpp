// Oracle: dnslib (python3-dnslib) decodes the queries and builds the answers that are parsed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "machine/discovery/discovery_steps.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// Two lower-case digits for each byte, so 0x0A becomes "0a" and bytesOfHex can read the text back.
std::string hexOfBytes(const Bytes& bytes) {
  std::string text;
  // Two digits and the terminating zero that snprintf writes.
  char buffer[3];
  for (std::uint8_t b : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02x", b);
    text += buffer;
  }
  return text;
}

// The inverse of hexOfBytes: "0aff" gives 10 and 255. Text that does not start with a hex digit
// makes stoi throw.
Bytes bytesOfHex(std::string_view hex) {
  Bytes bytes;
  // The i + 1 bound stops before an unpaired last digit, so "0af" gives the single byte 10.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(
        static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// Runs a Python program with dnslib imported; its standard output.
std::string runDnslib(const std::string& program) {
  test::TempDir dir;
  // The program goes into a file rather than onto the command line, so its quotes and line breaks
  // need no escaping and only the path is quoted.
  const auto path = dir / "oracle.py";
  const std::string text = "from dnslib import *\nimport sys\n" + program;
  test::writeFile(path, Bytes(text.begin(), text.end()));
  return test::runOrFail(std::string(test::kSystemPython) + " " + test::shellQuote(path.string()));
}

TEST(DiscoveryAddresses, DottedQuadsAreReadStrictly) {
  const struct {
    const char* text;
    std::uint32_t value;
  } cases[] = {
      {"192.168.1.20", 0xC0A80114},
      {" 10.0.0.1\t", 0x0A000001},
      {"255.255.255.255", 0xFFFFFFFF},
      {"010.001.000.007", 0x0A010007},
      {"0.0.0.0", 0},
      {"256.1.1.1", 0},
      {"1.2.3", 0},
      {"1.2.3.4.5", 0},
      {"1.2.3.", 0},
      {"1..3.4", 0},
      {"1.2.3.4x", 0},
      {"1234.1.1.1", 0},
      {"-1.2.3.4", 0},
      {"a.b.c.d", 0},
      {"", 0},
      {"1. 2.3.4", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parseIpv4(c.text), c.value) << c.text;
  EXPECT_EQ(ipv4Text(0xC0A80114), "192.168.1.20");
  EXPECT_EQ(ipv4Text(0x0A000001), "10.0.0.1");
  EXPECT_EQ(ipv4Text(0), "0.0.0.0");
}

// The primary address decides which network comes first, even when it is second in the list.
// Loopback, 0.x, link-local 169.254.x, multicast and broadcast addresses give no network, and only
// the first four distinct networks are kept.
TEST(DiscoveryAddresses, NetworksComeFromUsableAddresses) {
  const struct {
    const char* name;
    // Zero stands for no primary address.
    std::uint32_t primary;
    std::vector<std::uint32_t> addresses;
    std::vector<std::string> networks;
  } cases[] = {
      {"primary first", 0xC0A80114, {0x0A000005, 0xC0A80114}, {"192.168.1.0/24", "10.0.0.0/24"}},
      {"same /24 once", 0, {0xC0A80114, 0xC0A801FE}, {"192.168.1.0/24"}},
      {"unusable dropped",
       0x7F000001,
       {0x00000001, 0x7F000001, 0xA9FE0101, 0xE00000FB, 0xFFFFFFFF, 0xAC100001},
       {"172.16.0.0/24"}},
      {"at most four",
       0,
       {0x0A000001, 0x0A000101, 0x0A000201, 0x0A000301, 0x0A000401},
       {"10.0.0.0/24", "10.0.1.0/24", "10.0.2.0/24", "10.0.3.0/24"}},
      {"nothing usable", 0, {0x7F000001}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> networks;
    for (const ScanRange& range : scanRanges(c.primary, c.addresses)) {
      networks.push_back(rangeText(range));
      // A range runs from .1 to .254, leaving out the network address .0 and the broadcast address
      // .255.
      EXPECT_EQ(range.first & 255, 1u) << c.name;
      EXPECT_EQ(range.last & 255, 254u) << c.name;
      // Dropping the last octet compares the /24 parts: the address a range came from must lie
      // inside it.
      EXPECT_EQ(range.first >> 8, range.from >> 8) << c.name;
    }
    EXPECT_EQ(networks, c.networks) << c.name;
  }
}

TEST(DiscoveryMdns, DnslibReadsOurFourQueries) {
  std::string hex;
  // The numbers are DNS record types: 12 is PTR, used to look for services, and 1 is A, used for
  // the fixed host names.
  const std::pair<const char*, std::uint16_t> queries[] = {{"_telnet._tcp.local", 12},
                                                           {"_http._tcp.local", 12},
                                                           {kFluidNcHostName, 1},
                                                           {kGrblHalHostName, 1}};
  // The space after each packet lets the Python side split the text back into four queries.
  for (const auto& [name, type] : queries) hex += hexOfBytes(buildMdnsQuery(name, type)) + " ";
  const std::string out = runDnslib("for h in '" + hex +
                                    "'.split():\n"
                                    "  d = DNSRecord.parse(bytes.fromhex(h))\n"
                                    "  q = d.questions[0]\n"
                                    "  print(d.header.id, d.header.qr, d.header.opcode, "
                                    "len(d.questions), len(d.rr), q.qname, QTYPE[q.qtype], "
                                    "hex(q.qclass))\n");
  // Each packet must have ID 0, be a standard query with one question and no records, and carry
  // class 0x8001, which is IN plus the bit asking for a unicast reply.
  EXPECT_EQ(out,
            "0 0 0 1 0 _telnet._tcp.local. PTR 0x8001\n"
            "0 0 0 1 0 _http._tcp.local. PTR 0x8001\n"
            "0 0 0 1 0 fluidnc.local. A 0x8001\n"
            "0 0 0 1 0 grblhal.local. A 0x8001\n");
  // Dots at both ends are dropped and a label is cut to 63 bytes.
  const Bytes odd = buildMdnsQuery("." + std::string(70, 'a') + ".local.", 1);
  // 12 header bytes, 1 + 63 for the cut label, 1 + 5 for "local", 1 for the root and 4 for type
  // and class make 86.
  EXPECT_EQ(odd.size(), 12u + 1 + 63 + 1 + 5 + 1 + 4);
  // The first byte after the header is the length of the first label.
  EXPECT_EQ(odd[12], 63);
}

// Checks the bounds that keep readDnsName finite on hostile or broken packets: which pointers it
// follows, how many, how long the name may grow and where reading resumes.
TEST(DiscoveryMdns, NamesStopAtTheirLimits) {
  // 12 header bytes, then "a" at 12, "\xC0\x0C" pointers after it.
  Bytes packet(12, 0);
  const Bytes label = {1, 'a', 0};
  packet.insert(packet.end(), label.begin(), label.end());  // 12: "a"
  // The first label takes offsets 12 to 14, so this is 15, and the pointer written next leads back
  // to 15.
  const std::size_t selfAt = packet.size();
  packet.insert(packet.end(), {0xC0, static_cast<std::uint8_t>(selfAt)});  // points at itself
  const std::size_t forwardAt = packet.size();
  // This pointer sits at 17 and leads to 19, where a valid label "b" begins. It must be refused
  // all the same, because pointers may only lead backwards.
  packet.insert(packet.end(), {0xC0, static_cast<std::uint8_t>(forwardAt + 2), 1, 'b', 0});

  const DnsName self = readDnsName(packet, selfAt);
  EXPECT_EQ(self.name, "");
  // After a refused pointer, next is the end of the packet, so a caller has nothing left to read
  // from there.
  EXPECT_EQ(self.next, packet.size());  // no pointer was followed
  const DnsName forward = readDnsName(packet, forwardAt);
  EXPECT_EQ(forward.name, "");

  // A chain of 25 backward pointers, each to the one before, ends on "a": 20 are followed.
  Bytes chain(12, 0);
  chain.insert(chain.end(), {1, 'a', 0});
  std::size_t previous = 12;
  // Each entry takes 4 bytes, a one-letter label and a pointer to the entry before, so entry i
  // starts at 15 + 4 * i.
  for (int i = 0; i < 25; ++i) {
    const std::size_t at = chain.size();
    chain.insert(chain.end(), {1, static_cast<std::uint8_t>('b' + i % 20)});
    chain.insert(chain.end(), {0xC0, static_cast<std::uint8_t>(previous)});
    previous = at;
  }
  const DnsName longChain = readDnsName(chain, previous);
  // The starting label plus one for each of the 20 pointers followed makes 21, and dots plus one
  // counts the labels.
  EXPECT_EQ(std::count(longChain.name.begin(), longChain.name.end(), '.') + 1, 21)
      << longChain.name;
  // Reading resumes behind the first pointer, not where the chain of pointers ended.
  EXPECT_EQ(longChain.next, previous + 4);
  // Offset 35 is entry 5, labelled "g". Only six pointers lead from there to "a", so the name is
  // complete.
  EXPECT_EQ(readDnsName(chain, 12 + 3 + 4 * 5).name, "g.f.e.d.c.b.a");

  // A 300-byte name (five labels of 59) stops before it passes 255 bytes.
  Bytes longName(12, 0);
  for (int i = 0; i < 5; ++i) {
    longName.push_back(59);
    longName.insert(longName.end(), 59, static_cast<std::uint8_t>('p' + i));
  }
  longName.push_back(0);
  const DnsName cut = readDnsName(longName, 12);
  // Four labels and three dots make 239 bytes. A fifth label would bring it to 299, so it is left
  // out whole.
  EXPECT_EQ(cut.name.size(), 4u * 59 + 3);
  // The labels that no longer fit are still skipped, so next lies behind the entire name.
  EXPECT_EQ(cut.next, longName.size());

  // Running past the end, and a start beyond it.
  const Bytes truncated = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 'a', 'b'};
  EXPECT_EQ(readDnsName(truncated, 12).name, "");
  EXPECT_EQ(readDnsName(truncated, 12).next, truncated.size());
  EXPECT_EQ(readDnsName(truncated, 99).next, truncated.size());
  // The packet ends after the first of the pointer's two bytes. The label read before it is kept.
  const Bytes halfPointer = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 'x', 0xC0};
  EXPECT_EQ(readDnsName(halfPointer, 12).name, "x");
}

// The answers dnslib's packets parse to, written as "name address port" lines.
std::string answersText(const Bytes& packet, std::string_view sender) {
  std::string text;
  // The sender is the address used for a service that comes without an address record.
  for (const MdnsAnswer& a : parseMdnsResponse(packet, sender)) {
    text += a.name + " " + a.address + " " + std::to_string(a.port) + "\n";
  }
  return text;
}

TEST(DiscoveryMdns, DnslibAnswersParse) {
  const std::string out = runDnslib(R"py(
def packet(*rrs, questions=()):
    d = DNSRecord(DNSHeader(qr=1, aa=1))
    for q in questions: d.add_question(DNSQuestion(q, QTYPE.PTR))
    for rr in rrs: d.add_answer(rr)
    print(d.pack().hex())
srv = lambda owner, port, target: RR(owner, QTYPE.SRV, ttl=120, rdata=SRV(port=port, target=target))
a = lambda name, address: RR(name, QTYPE.A, ttl=120, rdata=A(address))
# A telnet service on 2323 with no A record; an HTTP service instance.
packet(srv('Shop._telnet._tcp.local', 2323, 'shop.local'))
packet(srv('Shop._http._tcp.local', 80, 'shop.local'))
# Compression, several answers, A records for the SRV targets, a TXT and a PTR we skip.
packet(RR('_telnet._tcp.local', QTYPE.PTR, rdata=PTR('Router._telnet._tcp.local')),
       RR('Router._telnet._tcp.local', QTYPE.TXT, rdata=TXT('board=esp32')),
       srv('Router._telnet._tcp.local', 23, 'FluidNC.local'),
       a('FluidNC.local', '192.168.1.50'),
       srv('Laser._telnet._tcp.local', 2000, 'laser.local'),
       a('laser.local', '192.168.1.60'),
       a('laser.local', '192.168.1.61'),
       a('grblhal.local', '192.168.1.70'),
       questions=['_telnet._tcp.local'])
)py");
  // The Python program prints one packet per line in hex, in the order of its packet() calls.
  std::istringstream lines(out);
  std::vector<Bytes> packets;
  for (std::string line; std::getline(lines, line);) packets.push_back(bytesOfHex(line));
  // The checks below index three packets, so a different count has to stop the test here.
  ASSERT_EQ(packets.size(), 3u) << out;
  // With no address record the sender's address is used, and a telnet service keeps the port it
  // announced.
  EXPECT_EQ(answersText(packets[0], "10.1.2.3"), "shop.local 10.1.2.3 2323\n");
  // An HTTP service tells only which host exists: its port 80 is replaced by 23.
  EXPECT_EQ(answersText(packets[1], "10.1.2.3"), "shop.local 10.1.2.3 23\n");
  // Names come out in lower case. Of laser.local's two addresses the later one, .61, is used. The
  // bare record for grblhal.local gets port 23, and fluidnc.local appears once although it is a
  // service target too.
  EXPECT_EQ(answersText(packets[2], "10.1.2.3"),
            "fluidnc.local 192.168.1.50 23\n"
            "laser.local 192.168.1.61 2000\n"
            "grblhal.local 192.168.1.70 23\n");
  // No sender and no A record: no answer.
  EXPECT_EQ(answersText(packets[0], ""), "");

  // Every cut of a good packet, and every byte of it spoilt, reads without a crash.
  for (std::size_t n = 0; n <= packets[2].size(); ++n) {
    parseMdnsResponse(std::span(packets[2]).first(n), "10.1.2.3");
  }
  for (std::size_t i = 0; i < packets[2].size(); ++i) {
    // The values that matter most to name parsing: 0x00 ends a name, 0x3F is the longest label
    // length, and 0xC0 and 0xFF have the pointer bits set.
    for (std::uint8_t value : {0x00, 0x3F, 0xC0, 0xFF}) {
      // A fresh copy each time, so exactly one byte differs from the good packet.
      Bytes spoilt = packets[2];
      spoilt[i] = value;
      parseMdnsResponse(spoilt, "10.1.2.3");
    }
  }
  // Eleven bytes is one short of a DNS header.
  EXPECT_TRUE(parseMdnsResponse(Bytes(11, 0), "10.1.2.3").empty());
}

TEST(DiscoveryMdns, FixturePacketsGiveTheirAnswers) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  // Has to be fatal, because a path cannot be built from a null pointer.
  ASSERT_NE(source, nullptr) << "TORLEN_SOURCE_DIR is not set";
  // Fixtures missing from this table are still parsed, but their answers are not compared. A file
  // added to the directory needs an entry here to have its answers checked.
  const std::map<std::string, std::string> expected = {
      {"fluidnc_telnet.bin", "fluidnc.local 192.168.1.50 23\n"},
      {"grblhal_a.bin", "grblhal.local 192.168.1.70 23\n"},
      {"pointer_loop.bin", ""},
  };
  int files = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(source) / "tests/fixtures/mdns")) {
    ++files;
    const std::string text = answersText(test::readFile(entry.path()), "192.0.2.7");
    const auto known = expected.find(entry.path().filename().string());
    if (known != expected.end()) {
      EXPECT_EQ(text, known->second) << entry.path();
    }
  }
  // Keeps the test from passing on an empty directory, where the loop would check nothing.
  EXPECT_GE(files, 3);
}

// A FluidNC name wins over the Grbl one in the same greeting, and a state is cut at its sub-code,
// so "Hold:0" gives "Hold". A status report alone counts as found, but only with a state that is
// recognised: "<Bogus|" is not.
TEST(DiscoveryReplies, RepliesNameTheFirmwareAndState) {
  const struct {
    const char* text;
    // An empty initialiser in the table means nothing was found.
    ProbeReply reply;
  } cases[] = {
      {"\r\nGrbl 1.1h ['$' for help]\r\n<Idle|MPos:0.000,0.000,0.000|FS:0,0>\r\n",
       {true, "Grbl 1.1h", fwGrbl, "Idle"}},
      {"[MSG:INFO: FluidNC v3.7.8 https://x]\r\nGrbl 3.7 [FluidNC v3.7.8 (wifi) '$' for help]\n",
       {true, "FluidNC v3.7.8", fwGrbl, ""}},
      {"Grbl 3.7 [FluidNC v3.7.8]\n<Alarm|MPos:0,0,0>\n",
       {true, "FluidNC v3.7.8", fwGrbl, "Alarm"}},
      {"GrblHAL 1.1f ['$' or '$HELP' for help]\r\n<Hold:0|MPos:0,0,0>",
       {true, "grblHAL 1.1f", fwGrblHal, "Hold"}},
      {"<Idle|MPos:1.000,2.000,3.000|FS:0,0>\r\n", {true, "Grbl", fwUnknown, "Idle"}},
      {"<Idle,MPos:1.000,2.000,3.000>", {true, "Grbl", fwUnknown, "Idle"}},
      {"<Bogus|MPos:0,0,0>", {}},
      {"<|>", {}},
      {"<>", {}},
      {"\xff\xfd\x18\xff\xfd\x20login: ", {}},
      {"", {}},
      {"  Grbl 1.1f ['$' for help]  \r\r\n", {true, "Grbl 1.1f", fwGrbl, ""}},
      {"grbl 1.1f [FluidNC v3.8.0 x]\r\n", {true, "FluidNC v3.8.0", fwGrbl, ""}},
  };
  for (const auto& c : cases) {
    const ProbeReply reply = parseProbeReply(std::string_view(c.text, std::strlen(c.text)));
    EXPECT_EQ(reply.found, c.reply.found) << c.text;
    EXPECT_EQ(reply.firmware, c.reply.firmware) << c.text;
    EXPECT_EQ(reply.kind, c.reply.kind) << c.text;
    EXPECT_EQ(reply.state, c.reply.state) << c.text;
  }
  // Zero bytes inside the text are trimmed from each line.
  EXPECT_EQ(parseProbeReply(std::string("\0<Run|MPos:0,0,0>\0", 18)).state, "Run");
}

TEST(DiscoveryReplies, ResultsSortFoundAndKnownFirstThenByAddress) {
  std::vector<ScanResult> results = {
      {"10.0.0.9", 23, "", "", fwUnknown, "", false, false},
      {"10.0.0.20", 8080, "", "Grbl", fwGrbl, "Idle", true, false},
      {"10.0.0.20", 23, "", "Grbl", fwGrbl, "Idle", true, false},
      {"10.0.0.3", 23, "", "", fwUnknown, "", false, true},
      {"10.0.0.1", 23, "", "", fwUnknown, "", false, false},
      {"not an address", 23, "", "", fwUnknown, "", true, false},
  };
  std::stable_sort(results.begin(), results.end(), compareScanResults);
  std::vector<std::string> order;
  for (const ScanResult& r : results) order.push_back(r.host + ":" + std::to_string(r.port));
  EXPECT_EQ(order, (std::vector<std::string>{"not an address:23", "10.0.0.3:23", "10.0.0.20:23",
                                             "10.0.0.20:8080", "10.0.0.1:23", "10.0.0.9:23"}));
}

}  // namespace
}  // namespace torlen
