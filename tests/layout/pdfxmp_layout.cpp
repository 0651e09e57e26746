// Helper of the layout tests: reads the catalog /Metadata packet of a PDF,
// writes a packet again through exempi (the XMP toolkit as Debian packages
// it), and writes a PDF whose catalog /Metadata carries a given packet.
//
// It reads requests from standard input, one per line, fields separated by
// tabs, and answers each on standard output with one line, "ok" or
// "error<TAB>reason", so that one process serves a whole corpus:
//
//   extract  IN.pdf  OUT.xmp              the decoded /Metadata stream
//   exempi   FORM    IN.xmp  OUT.xmp      FORM: default or compact
//   replace  IN.pdf  PACKET.xmp  OUT.pdf  /Metadata replaced, unfiltered
//
// "error<TAB>no metadata" answers an extract from a PDF without a packet.

#include <exempi/xmp.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

QPDFObjectHandle CatalogMetadata(QPDF& pdf) {
  QPDFObjectHandle metadata = pdf.getRoot().getKey("/Metadata");
  return metadata.isStream() ? metadata : QPDFObjectHandle::newNull();
}

std::string Extract(const std::string& in, const std::string& out) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(in.c_str());
  QPDFObjectHandle metadata = CatalogMetadata(pdf);
  if (metadata.isNull()) return "no metadata";
  std::shared_ptr<Buffer> data = metadata.getStreamData(qpdf_dl_all);
  WriteFile(out, std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()));
  return "";
}

// The exempi objects freed on every path.
struct ExempiPacket {
  XmpPtr xmp = nullptr;
  XmpStringPtr text = xmp_string_new();
  ~ExempiPacket() {
    if (xmp) xmp_free(xmp);
    xmp_string_free(text);
  }
};

// The packet in the file at path written again by exempi into text; a
// reason when exempi cannot.
std::string Reserialise(const std::string& path, uint32_t options, std::string& text) {
  const std::string packet = ReadFile(path);
  ExempiPacket p;
  p.xmp = xmp_new(packet.data(), packet.size());
  if (!p.xmp) return "exempi cannot parse " + path + " (error " + std::to_string(xmp_get_error()) + ")";
  // Padding 0 asks for the toolkit's own default padding inside the wrapper.
  if (!xmp_serialize(p.xmp, p.text, options, 0)) {
    return "exempi cannot serialise " + path + " (error " + std::to_string(xmp_get_error()) + ")";
  }
  text = xmp_string_cstr(p.text);
  return "";
}

std::string Exempi(const std::string& form, const std::string& in, const std::string& out) {
  uint32_t options = 0;
  if (form == "compact") {
    options = XMP_SERIAL_USECOMPACTFORMAT;
  } else if (form != "default") {
    return "unknown form " + form;
  }
  std::string text;
  std::string problem = Reserialise(in, options, text);
  if (problem.empty()) WriteFile(out, text);
  return problem;
}

std::string Replace(const std::string& in, const std::string& packet_path, const std::string& out) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(in.c_str());
  QPDFObjectHandle metadata = CatalogMetadata(pdf);
  if (metadata.isNull()) return "no metadata";
  metadata.replaceStreamData(ReadFile(packet_path), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
  QPDFWriter writer(pdf, out.c_str());
  // Everything but the packet stays as it was: no stream is recompressed
  // or decoded, object streams are kept as the input has them.
  writer.setCompressStreams(false);
  writer.setDecodeLevel(qpdf_dl_none);
  writer.setStaticID(false);
  writer.write();
  return "";
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

std::string Serve(const std::vector<std::string>& f) {
  if (f[0] == "extract" && f.size() == 3) return Extract(f[1], f[2]);
  if (f[0] == "exempi" && f.size() == 4) return Exempi(f[1], f[2], f[3]);
  if (f[0] == "replace" && f.size() == 4) return Replace(f[1], f[2], f[3]);
  return "unknown request";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr,
                 "usage: %s < REQUESTS\n"
                 "  each line: extract IN.pdf OUT.xmp | exempi default|compact IN.xmp OUT.xmp |\n"
                 "             replace IN.pdf PACKET.xmp OUT.pdf (fields separated by tabs)\n"
                 "  answers one line each: ok, or error<TAB>reason\n",
                 argv[0]);
    return 2;
  }
  if (!xmp_init()) {
    std::fprintf(stderr, "exempi does not initialise\n");
    return 2;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    std::string problem;
    try {
      problem = Serve(SplitTabs(line));
    } catch (const std::exception& e) {
      problem = e.what();
    }
    for (char& c : problem) {
      if (c == '\n' || c == '\t') c = ' ';
    }
    std::cout << (problem.empty() ? "ok" : "error\t" + problem) << std::endl;
  }
  xmp_terminate();
  return 0;
}
