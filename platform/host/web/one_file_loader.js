// The one-file page's module: tav.wasm, gzip-compressed, in base64. A page opened from
// the disk may not fetch the file beside it, so the script gets the module from here.
// A failure is a rejected promise, which the page reports.
var Module = {
  instantiateWasm(imports, receive) {
    Promise.resolve()
        .then(() => {
          if (typeof DecompressionStream !== 'function')
            throw new Error('this browser cannot unpack the one-file page (no DecompressionStream)');
          const packed = Uint8Array.from(atob('@MODULE@'), c => c.charCodeAt(0));
          const bytes = new Blob([packed]).stream().pipeThrough(new DecompressionStream('gzip'));
          return new Response(bytes).arrayBuffer();
        })
        .then(buffer => WebAssembly.instantiate(buffer, imports))
        .then(result => receive(result.instance, result.module));
    return {};
  },
};
