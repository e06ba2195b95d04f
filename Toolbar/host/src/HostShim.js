// The browser host's page shim: the text model and range operations of the
// toolbar's document interfaces over a page and its frames. It runs in the
// host's own script world, apart from the page's scripts, and takes every
// request as data: the host calls run() with a JSON object, never with code.
(function () {
    'use strict';
    if (window.__kytoShim)
        return;
    const HIDDEN = new Set(['HEAD', 'TITLE', 'SCRIPT', 'STYLE', 'NOSCRIPT', 'TEMPLATE']);
    const MAX_DEPTH = 16;
    // Text versions: a document's changes (watched from its first request
    // on) give it a new version, so the host reads its text again only when
    // it changed. Versions start at a random point, so that the documents of
    // a new page never reuse the versions of the old one.
    let generation = Math.floor(Math.random() * 1e9) * 1000;
    const versions = new WeakMap();

    function versionOf(doc) {
        let version = versions.get(doc);
        if (version === undefined) {
            version = ++generation;
            versions.set(doc, version);
            try {
                new MutationObserver(() => versions.set(doc, ++generation))
                    .observe(doc, {subtree: true, childList: true, characterData: true});
            } catch (e) {
                // Unwatched: every request reads the text.
                versions.delete(doc);
            }
        }
        return version;
    }

    function frameElements(doc) {
        return Array.from(doc.querySelectorAll('iframe,frame'));
    }

    function docAt(path) {
        if (!Array.isArray(path) || path.length > MAX_DEPTH)
            return null;
        let doc = document;
        for (const index of path) {
            const frame = frameElements(doc)[index];
            if (!frame)
                return null;
            let inner = null;
            try {
                inner = frame.contentDocument;
            } catch (e) {
                inner = null;
            }
            if (!inner)
                return null;
            doc = inner;
        }
        return doc;
    }

    // The visible text nodes: every text node outside head, title, scripts,
    // styles and templates, in document order.
    function textNodes(doc) {
        const nodes = [];
        const root = doc.documentElement;
        if (!root)
            return nodes;
        const walker = doc.createTreeWalker(root, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_ELEMENT, {
            acceptNode(node) {
                if (node.nodeType === Node.ELEMENT_NODE)
                    return HIDDEN.has(node.nodeName.toUpperCase()) ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_SKIP;
                return NodeFilter.FILTER_ACCEPT;
            }
        });
        for (let node = walker.nextNode(); node; node = walker.nextNode())
            nodes.push(node);
        return nodes;
    }

    function textOf(doc) {
        return textNodes(doc).map((node) => node.data).join('');
    }

    // The boundary point of a text offset; at the end of a node rather than
    // the start of the next one when `end`.
    function point(nodes, offset, end) {
        let seen = 0;
        for (let i = 0; i < nodes.length; ++i) {
            const length = nodes[i].data.length;
            if (offset < seen + length || (end && offset === seen + length && length > 0) ||
                (offset === seen + length && i === nodes.length - 1))
                return {node: nodes[i], offset: offset - seen};
            seen += length;
        }
        return null;
    }

    function rangeOf(doc, start, end) {
        const nodes = textNodes(doc);
        const range = doc.createRange();
        const first = point(nodes, start, false);
        const last = point(nodes, end, true);
        if (!first || !last) {
            const body = doc.body || doc.documentElement;
            range.selectNodeContents(body);
            range.collapse(false);
            return range;
        }
        range.setStart(first.node, first.offset);
        range.setEnd(last.node, last.offset);
        return range;
    }

    // The text offset of a boundary point.
    function offsetOf(doc, container, offset) {
        const nodes = textNodes(doc);
        const before = doc.createRange();
        before.setStart(doc.documentElement, 0);
        before.setEnd(container, offset);
        let seen = 0;
        for (const node of nodes) {
            if (node === container)
                return seen + offset;
            if (before.comparePoint(node, node.data.length) !== 0)
                break;
            seen += node.data.length;
        }
        return seen;
    }

    const operations = {
        text(doc, request) {
            const version = versionOf(doc);
            if (request.version === version)
                return {version: version};
            return {version: version, text: textOf(doc)};
        },
        html(doc, request) {
            const holder = doc.createElement('div');
            holder.appendChild(rangeOf(doc, request.start, request.end).cloneContents());
            return holder.innerHTML;
        },
        paste(doc, request) {
            const before = textOf(doc).length;
            const range = rangeOf(doc, request.start, request.end);
            // Parsed in a template: nothing in the markup runs.
            const template = doc.createElement('template');
            template.innerHTML = String(request.html);
            range.deleteContents();
            range.insertNode(template.content);
            const after = textOf(doc).length;
            return {added: after - (before - (request.end - request.start)), length: after};
        },
        select(doc, request) {
            const selection = doc.getSelection();
            selection.removeAllRanges();
            selection.addRange(rangeOf(doc, request.start, request.end));
            return true;
        },
        selection(doc) {
            const selection = doc.getSelection();
            if (!selection || selection.rangeCount === 0 || selection.isCollapsed)
                return {type: 'None', start: 0, end: 0};
            const range = selection.getRangeAt(0);
            return {
                type: 'Text',
                start: offsetOf(doc, range.startContainer, range.startOffset),
                end: offsetOf(doc, range.endContainer, range.endOffset)
            };
        },
        scroll(doc, request) {
            const range = rangeOf(doc, request.start, request.end);
            const element = range.startContainer.nodeType === Node.ELEMENT_NODE ? range.startContainer
                                                                                : range.startContainer.parentElement;
            (element || doc.documentElement).scrollIntoView({block: 'start'});
            return true;
        },
        domain(doc) {
            return doc.domain || '';
        },
        frames(doc) {
            return frameElements(doc).length;
        },
        body(doc) {
            return !!doc.body && doc.body.nodeName.toUpperCase() !== 'FRAMESET';
        },
        location(doc) {
            return String(doc.location.href);
        }
    };

    Object.defineProperty(window, '__kytoShim', {
        value: Object.freeze({
            run(request) {
                try {
                    const operation = operations[request && request.op];
                    if (!operation)
                        return JSON.stringify({ok: false, error: 'unknown operation'});
                    const doc = docAt(request.path);
                    if (!doc)
                        return JSON.stringify({ok: false, error: 'no document'});
                    return JSON.stringify({ok: true, value: operation(doc, request)});
                } catch (e) {
                    return JSON.stringify({ok: false, error: String(e)});
                }
            }
        })
    });
})();
