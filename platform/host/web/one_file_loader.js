// The one-file page's module: tav.wasm, gzip-compressed, in base64. A page opened from
// the disk may not fetch the file beside it, so the worker gets the module from here
// (the page has made sure that the browser can unpack it).
function packedModule() {
  const packed = Uint8Array.from(atob('@MODULE@'), c => c.charCodeAt(0));
  const bytes = new Blob([packed]).stream().pipeThrough(new DecompressionStream('gzip'));
  return new Response(bytes).arrayBuffer();
}
